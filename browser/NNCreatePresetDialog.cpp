/*
 * Builds and runs a modal dialog that collects generation settings, checks an account ID and sends
 * a generation request. The constructor builds a Main and a Config tab once; show() then fills
 * them from an event. Control changes arrive in valueChanged(), answers from outside arrive in
 * process(), and both end up in a handful of labels and button looks. Label changes set a dirty
 * flag that onIdle() turns into a repaint. Hover help shares those labels through a timer guarded
 * by timerLock, and errorShown keeps help from overwriting an error. A '*' in the ID field marks a
 * masked ID that must not be stored or sent.
 */
#include "browser/NNCreatePresetDialog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/AIEvents.h"
#include "core/AITokenInfo.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EffectBase.h"
#include "editor/FileOps.h"
#include "editor/OpenWithDesktop.h"
#include "library/BrowserFolder.h"
#include "library/NNPresetDataHolder.h"
#include "library/PresetManagerModel.h"
#include "online/CredentialStore.h"
#include "online/OnlineSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/os/MutexGuard.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"

namespace {

constexpr CColor kColourA{60, 68, 79, 255};
constexpr CColor kColourB{28, 34, 44, 245};
constexpr CColor kColourC{96, 96, 96, 245};
constexpr CColor kColourD{206, 221, 233, 255};
constexpr CColor kColourE{192, 192, 192, 255};
// Alpha 192 of 255 lets about a quarter of whatever lies behind the section show through around
// the panel.
constexpr CColor kBackdrop{32, 32, 32, 192};
constexpr CColor kWhite{255, 255, 255, 255};
constexpr CColor kActionTitle{240, 240, 240, 255};
// Passed to setLook(), which maps each value to one background colour.
enum Look { kNormalLook, kDisabledLook, kProcessingLook };
constexpr int32_t kButtonsBitmap = 905;
constexpr int32_t kIconsBitmap = 914;
constexpr int32_t kKnobBitmap = 915;
// Goes between letters to space out the Submit title, see setSubmitTitle().
const char* const kThinSpace = "\u2009";
// The ID actions button shows this title at rest and the next one after a kick has opened its
// menu; valueChanged() swaps them.
const char* const kIdActionsUp = "\u274F";
const char* const kIdActionsDown = "\u22A1";
// Appended as it stands to the configured web site address, so the leading slash has to stay and
// the address must not end in one.
const char* const kAccountPagePath = "/my-account/profile";

// Pairs a status word from the account answer with the text shown for it.
struct StatusText { const char* status; const char* text; };
// showAccountStatus() compares the status by exact, case-sensitive match. A status without an
// entry here produces an empty message, so a new one needs its own line.
const StatusText kStatusTexts[] = {
    {"expired", "The ID has expired.\nOpen the online Account Page for more information."},
    {"limit", "You have reached the limit of presets for your ID.\nOpen the online Account Page for more information."},
    {"day_limit", "You have reached the daily limit of presets for your ID."},
    {"waiting", "You have sent too many requests. Service is paused and will be available later."},
    {"blocked", "TS AI is blocked for this ID."},
    {"invalid_account", "This ID does not belong to your account.\nCopy the right ID from the online Account Page."},
};

// message selects the target label: true writes to messageLabel on the Config tab, false to
// descriptionLabel on the Main tab.
struct HelpText { int32_t tag; bool message; const char* text; };
// onMouseEntered() uses the first entry whose tag fits. The model, timbre and mode menus have no
// entry because their help comes from the catalogue and depends on the current choice.
const HelpText kHelpTexts[] = {
    {NNCreatePresetDialog::kRandomSeed, false, "Random number telling TS AI how to generate a set of presets by using patterns and relationships it has learned from training data. This allows an endless variety of presets to be created."},
    {NNCreatePresetDialog::kSeedField, false, "Random number telling TS AI how to generate a set of presets by using patterns and relationships it has learned from training data. This allows an endless variety of presets to be created."},
    {NNCreatePresetDialog::kWeightKnob, false, "Affects the fidelity of generation. Higher values provide more accurate result, while lower values add randomness."},
    {NNCreatePresetDialog::kWeightField, false, "Affects the fidelity of generation. Higher values provide more accurate result, while lower values add randomness."},
    {NNCreatePresetDialog::kCorrectorMenu, false, "Corrector performs final tuning of some parameters in the resulting presets."},
    {NNCreatePresetDialog::kPresetCount, false, "Preset amount to be generated. Please use the value between 1 and 128."},
    {NNCreatePresetDialog::kSubmit, false, "Starting TS AI presets generation."},
    {NNCreatePresetDialog::kNetMenu, false, "Current version of TS AI."},
    {NNCreatePresetDialog::kIdActionsButton, true, "Pop-up menu for actions with the ID."},
    {NNCreatePresetDialog::kAccountPage, true, "Open the account page in the system browser."},
    {NNCreatePresetDialog::kValidate, true, "ID Verification online."},
    {NNCreatePresetDialog::kIdField, true, "Text field with account ID."},
};

// One seed part in the range 0 to 255, so four of them fill the 32 bits that currentChoices()
// later splits again.
int32_t seedByte() { return std::rand() % 256; }

}  // namespace

namespace aidialog {

// Strips white space at both ends and keeps it inside. For empty or all-blank text the two indexes
// meet and the result is empty.
std::string trimText(const std::string& text) {
    // b and e bound the half-open range to keep. The casts below are needed because isspace() is
    // undefined for negative char values, which bytes of non-ASCII UTF-8 text can have.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// Selects the first entry whose title equals the text exactly. Without a match the first entry
// becomes current, and an empty menu is left alone.
void selectMenuEntryByTitle(COptionMenu* menu, const std::string& text) {
    if (!menu) return;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* item = menu->getEntry(i);
        if (item && item->getTitle() == text) {
            menu->setCurrent(i);
            // The value has to follow the current entry, because valueChanged() derives the chosen
            // index from the control's value.
            menu->setValue(float(i));
            return;
        }
    }
    if (menu->getNbEntries() > 0) menu->setCurrent(0);
}

// Turns seconds into a short duration, leaving out zero parts. Seconds appear only below one hour:
// 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds and give "1d 2h 03m".
std::string pauseText(int64_t seconds) {
    // Each unit is reduced modulo the next larger one, so 93784 / 3600 = 26 hours becomes 26 % 24
    // = 2 beside the one full day.
    const int64_t days = seconds / 86400, hours = (seconds / 3600) % 24, minutes = (seconds / 60) % 60,
                  secs = seconds % 60;
    std::string t;
    if (days > 0) t += std::to_string(days) + "d";
    if (hours > 0) t += " " + std::to_string(hours) + "h";
    if (minutes > 0) t += (minutes < 10 ? " 0" : " ") + std::to_string(minutes) + "m";
    // Days and hours must both be zero here; a pause of 3605 seconds therefore reads as one hour
    // without its 5 seconds.
    if (days == 0 && hours == 0 && secs > 0) t += (secs < 10 ? " 0" : " ") + std::to_string(secs) + "s";
    return t;
}

// Builds the name from the local time down to the second. Fields run from year to second with
// fixed width, so names within one century sort by time; two calls in the same second give the
// same name.
std::string resultFolderName(const std::tm& t) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so the values 124 and 2 are printed as 24 and
    // 03.
    std::snprintf(name, sizeof name, "AI_%02d-%02d-%02d_%02d-%02d-%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return name;
}

}  // namespace aidialog

using namespace aidialog;

// Factory with a fixed signature; the two unnamed integers are ignored. The caller receives a
// newly allocated section.
Section* NNCreatePresetDialog::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame,
                                    CBitmap* background) {
    return new NNCreatePresetDialog(effect, rect, frame, background);
}

// The order matters: the font must exist before any control is built, the panel before the tabs
// that are added to it, and both tabs before showMainTab() touches them. Events are subscribed
// last because the handlers use the controls without null checks.
NNCreatePresetDialog::NNCreatePresetDialog(EffectBase* controller, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(controller, kSectionId, -1, rect, frame, background) {
    holdPointerWhileShown();
    // Created without being started; onMouseExited() starts it once the pointer leaves a control.
    helpTimer = new CVSTGUITimer([this](CVSTGUITimer*) { onHelpTimer(); }, kHelpPeriodMs, false);
    // The font size follows the scale index: 18 for index 2, 24 for index 3 and 12 for any other
    // value.
    font = new CFontDesc("Arial", getScaleIndex() == 2 ? 18 : getScaleIndex() == 3 ? 24 : 12);
    setTransparency(false);
    setBackgroundColor(kBackdrop);
    setVisible(false);
    buildPanel();
    buildMainTab();
    buildConfigTab();
    showMainTab();
    setWantsIdle(true);
    if (EventBus* bus = getEventBus()) {
        // The bus is remembered so that beforeDelete() unsubscribes from the same object it
        // subscribed to, without asking for the bus again during teardown.
        subscribedBus = bus;
        for (int32_t id : {EventIds::ShowNNGeneratePresetDialog, EventIds::AIDialogSubmitResult, EventIds::AIError,
                           EventIds::GetAISubscriptionInfo, EventIds::GetAISubscriptionInfoResponse,
                           EventIds::AIGenerationResult, EventIds::AIGenerationResultSaved, EventIds::ModalDialogOpened})
            bus->subscribe(id, this);
    }
    observedFrame = getFrame();
    if (observedFrame) observedFrame->registerMouseObserver(this);
}

// Runs the same teardown as an explicit beforeDelete(), which does nothing the second time, and
// then drops the constructor's reference to the font.
NNCreatePresetDialog::~NNCreatePresetDialog() {
    beforeDelete();
    if (font) font->forget();
}

// Detaches everything that could still call into this object: bus, mouse observer and timer. Each
// pointer is cleared after use, so repeated calls have no further effect.
void NNCreatePresetDialog::beforeDelete() {
    if (subscribedBus) subscribedBus->unsubscribeAll(this);
    subscribedBus = nullptr;
    if (observedFrame) observedFrame->unregisterMouseObserver(this);
    observedFrame = nullptr;
    // onHelpTimer() takes the same lock, so the timer is not stopped and released in the middle of
    // its callback. The other users of helpTimer test it for null under this lock.
    MutexGuard guard(&timerLock);
    if (helpTimer) {
        helpTimer->stop();
        helpTimer->forget();
        helpTimer = nullptr;
    }
}

// ---- layout -------------------------------------------------------------------------------------------

CTextLabel* NNCreatePresetDialog::addCaption(const std::string& text, const CRect& rect, CViewContainer* container) {
    // An empty text creates no label at all; the two labels of the assistant box rely on this by
    // passing an empty caption and rectangle.
    if (text.empty()) return nullptr;
    CTextLabel* label = addTextLabel(rect, text, kLeftText, kNoFrame, container);
    label->setTransparency(true);
    label->setFrameWidth(0);
    // Captions ignore the mouse, so they do not take clicks or hover from the controls around
    // them.
    label->setMouseEnabled(false);
    label->setFont(font);
    label->setFontColor(kColourD);
    return label;
}

// Creates the menu with its caption and registers it by tag. The container takes over the view, so
// the entry in optionMenus is a plain pointer that lives only as long as the container's child.
COptionMenu* NNCreatePresetDialog::addLabeledMenu(int32_t tag, const CRect& menuRect, const std::string& caption,
                                                  const CRect& captionRect, CViewContainer* container) {
    addCaption(caption, captionRect, container);
    auto* menu = new COptionMenu(scaled(menuRect), this, tag, nullptr, nullptr,
                                 COptionMenu::kPopupStyle | COptionMenu::kCheckStyle);
    optionMenus[tag] = menu;
    menu->setValue(0);
    menu->setBackColor(kColourA);
    menu->setFont(font);
    menu->setFontColor(kColourD);
    menu->setFrameColor(kColourE);
    menu->setTextInset(CPoint(5, 0));
    menu->setHoriAlign(kLeftText);
    container->addView(menu);
    return menu;
}

// Creates an edit field with its caption and registers it by tag for getTextField(). The returned
// pointer lets the caller set the length limit.
CTextEdit* NNCreatePresetDialog::addLabeledTextEdit(int32_t tag, const CRect& r, const std::string& caption,
                                                    const CRect& captionRect, CViewContainer* container) {
    addCaption(caption, captionRect, container);
    CTextEdit* field = addTextEdit(r.left, r.top, r.getWidth(), r.getHeight(), tag, false);
    textFields[tag] = field;
    field->setText("");
    // Only a default; each caller in this file replaces it: 10 for the seed, 3 for the weight, 4
    // for the amount and 32 for the ID.
    field->setMaxLength(8);
    field->setBackColor(kColourA);
    // Makes the field report changes while the user types, so idEdited() and weightEdited() run
    // during typing and not only when editing ends.
    field->setImmediateTextChange(true);
    field->setFont(font);
    field->setFontColor(kColourD);
    field->setFrameColor(kColourE);
    field->setTextInset(CPoint(3, 1));
    field->setWantsFocus(true);
    container->addView(field);
    return field;
}

// A read-only box for changing text. It wraps words, since messages of several sentences are
// written into it, and it ignores the mouse.
CTextLabel* NNCreatePresetDialog::addLabeledValue(const CRect& rect, const std::string& caption, const CRect& captionRect,
                                                  CViewContainer* container) {
    addCaption(caption, captionRect, container);
    CTextLabel* label = addTextLabel(rect, "", kLeftText, kWordWrapStyle, container);
    label->setTransparency(false);
    label->setFontColor(kColourD);
    label->setBackColor(kColourA);
    label->setFrameWidth(1);
    label->setFrameColor(kColourE);
    label->setFont(font);
    label->setMouseEnabled(false);
    label->setTextInset(CPoint(3, 2));
    return label;
}

// onOff gives a button that keeps its state, used for the two tabs. The others are kick buttons,
// whose value returns to zero after a click, which is why valueChanged() checks for a value above
// zero.
CTextButton* NNCreatePresetDialog::addButton(int32_t tag, const CRect& rect, const std::string& title, bool onOff,
                                             CViewContainer* c) {
    auto* button = new CTextButton(scaled(rect), this, tag, title, onOff ? CTextButton::kOnOffStyle : CTextButton::kKickStyle);
    button->setFont(font);
    button->setFontColor(kWhite);
    button->setBackColor(kColourB);
    button->setFrameWidth(0);
    textButtons[tag] = button;
    c->addView(button);
    return button;
}

// Gives a button a frame and the lighter fill; addButton() alone leaves it frameless in the panel
// colour.
void NNCreatePresetDialog::styleActionButton(CTextButton* button) {
    button->setFontColor(kActionTitle);
    button->setBackColor(kColourA);
    button->setFrameWidth(1);
    button->setFrameColor(kColourE);
}

// Sets clickability and colour independently, because a button can be blocked for different
// reasons: submit() uses the processing look, a missing or refused ID the disabled one. The title
// is not touched, see setSubmitTitle().
void NNCreatePresetDialog::setLook(CTextButton* button, bool mouseEnabled, int look) {
    if (!button) return;
    button->setMouseEnabled(mouseEnabled);
    button->setBackColor(look == kNormalLook ? kColourA : look == kDisabledLook ? kColourC : kColourB);
    button->invalid();
}

namespace {
// An image from a part of an editor bitmap; nothing when the bitmap is missing.
void addImage(Section* s, CBitmap* bitmap, const CRect& rect, const CPoint& sourceOffset, CViewContainer* c, float scale) {
    if (!bitmap) return;
    // The source rectangle stays in unscaled bitmap units; only the target rectangle below is
    // multiplied by scale and cut to whole pixels.
    CRect source(sourceOffset.x, sourceOffset.y, sourceOffset.x + rect.getWidth(), sourceOffset.y + rect.getHeight());
    CBitmap* part = s->cropBitmap(bitmap, source);
    if (!part) return;
    auto* view = new CView(CRect(int(rect.left * scale), int(rect.top * scale), int(rect.right * scale), int(rect.bottom * scale)));
    view->setBackground(part);
    view->setMouseEnabled(false);
    // The view holds its own reference to its background, so the one from cropping is released
    // here to avoid a leak.
    part->forget();
    c->addView(view);
}
}  // namespace

// Centres a panel of 480 by 408 units, times scale, in the section. With a section of 1000 by 800
// and scale 1, the half sizes are 500 and 400 and the panel spans 260 to 740 and 196 to 604.
void NNCreatePresetDialog::buildPanel() {
    const CRect all = getViewSize();
    const int w = int(all.getWidth()) / 2, h = int(all.getHeight()) / 2;
    panel = new CViewContainer(CRect(w - int(240 * scale), h - int(204 * scale), w + int(240 * scale), h + int(204 * scale)));
    panel->setTransparency(false);
    panel->setBackgroundColor(kColourB);
    addView(panel);
    addKickButtonExt(kButtonsBitmap, 460, 2, kClose, CPoint(1858, 0), 12, panel);
    addImage(this, getBitmap(kIconsBitmap), CRect(2, 6, 32, 18), CPoint(340, 0), panel, scale);
    mainTabButton = addButton(kMainTab, CRect(36, 0, 84, 24), "Main", true, panel);
    mainTabButton->setValue(1);
    // The button of the open tab takes no clicks, otherwise a click would switch its on/off state
    // back to off while its tab stays open.
    mainTabButton->setMouseEnabled(false);
    configTabButton = addButton(kConfigTab, CRect(84, 0, 132, 24), "Config", true, panel);
    addButton(kExport, CRect(330, 2, 378, 22), "Export", false, panel);
    addButton(kImport, CRect(384, 2, 432, 22), "Import", false, panel);
}

// Lays out nine numbered rows in two columns, below the 24-unit strip that holds the tab buttons.
// Positions are design units relative to the tab.
void NNCreatePresetDialog::buildMainTab() {
    mainTab = new CViewContainer(scaled(CRect(0, 24, 480, 408)));
    mainTab->setTransparency(false);
    mainTab->setBackgroundColor(kColourA);
    CBitmap* icons = getBitmap(kIconsBitmap);
    static const char* const kCaptions[] = {"Net version", "Model", "Timbre", "Mode", "Seed", "DNA Q (0-100)"};
    static const int32_t kMenuTags[] = {kNetMenu, kModelMenu, kTimbreMenu, kModeMenu};
    auto number = [&](int n, CCoord x, CCoord y) {
        CTextLabel* l = addTextLabel(CRect(x, y, x + 12, y + 36), std::to_string(n), kCenterText, kNoFrame, mainTab);
        l->setTransparency(true);
        l->setFontColor(kWhite);
        l->setFont(font);
    };
    // Rows are 60 units apart, so y runs from 24 to 324. The first four hold menus; the last two
    // hold the seed and weight fields, which end at 180 instead of 216 to leave room for the
    // button or knob at 186.
    for (int i = 0; i < 6; ++i) {
        const CCoord y = 24 + 60 * i;
        addImage(this, icons, CRect(36, y, 72, y + 36), CPoint(36 * i, 0), mainTab, scale);
        number(i + 1, 12, y);
        const CRect field(84, y + 18, i < 4 ? 216 : 180, y + 36), caption(84, y - 2, 216, y + 10);
        // The seed gets 10 characters because the largest 32-bit value, 4294967295, has 10 digits;
        // the weight needs 3 for 100.
        if (i < 4) addLabeledMenu(kMenuTags[i], field, kCaptions[i], caption, mainTab);
        else addLabeledTextEdit(i == 4 ? kSeedField : kWeightField, field, kCaptions[i], caption, mainTab)
                 ->setMaxLength(i == 4 ? 10 : 3);
    }
    // The knob exists only if its bitmap does, so code that moves it has to test getKnob() for
    // null.
    if (getBitmap(kKnobBitmap)) addKnob(kKnobBitmap, 63, 186, 330, kWeightKnob, -1, 0.5f, mainTab);
    addImage(this, icons, CRect(130, 300, 204, 308), CPoint(108, 44), mainTab, scale);
    addImage(this, icons, CRect(130, 360, 204, 368), CPoint(108, 44), mainTab, scale);
    // Rows 7 to 9 of the right column. They start at y = 204, 264 and 324, level with rows 4 to 6
    // on the left; the controls for them follow below.
    for (int j = 0; j < 3; ++j) {
        const CCoord y = 204 + 60 * j;
        addImage(this, icons, CRect(276, y, 312, y + 36), CPoint(216 + 36 * j, 0), mainTab, scale);
        number(j + 7, 252, y);
    }
    addLabeledMenu(kCorrectorMenu, CRect(324, 222, 456, 240), "Corrector", CRect(324, 202, 456, 214), mainTab);
    addLabeledTextEdit(kPresetCount, CRect(324, 282, 456, 300), "Presets amount", CRect(324, 262, 456, 274), mainTab)
        ->setMaxLength(4);
    assistantBox = new CViewContainer(scaled(CRect(252, 42, 456, 180)));
    assistantBox->setTransparency(false);
    assistantBox->setBackgroundColor(kColourA);
    // outline only: the labels inside leave a one-pixel rim of the box colour
    assistantBox->setBackgroundColor(kColourE);
    mainTab->addView(assistantBox);
    addCaption("Assistant", CRect(252, 22, 456, 34), mainTab);
    // The box measures 204 by 138 units and the two labels together cover 2 to 202 by 2 to 136, so
    // the box colour remains visible as a rim on all sides.
    descriptionLabel = addLabeledValue(CRect(2, 2, 202, 116), "", CRect(), assistantBox);
    descriptionLabel->setFrameWidth(0);
    taskLabel = addLabeledValue(CRect(2, 116, 202, 136), "", CRect(), assistantBox);
    taskLabel->setFrameWidth(0);
    submitButton = addButton(kSubmit, CRect(324, 324, 456, 360), "", false, mainTab);
    styleActionButton(submitButton);
    // The button is created without a title and gets its spaced one here; submitButton must
    // already be set, since it is used unchecked.
    setSubmitTitle(false);
    addKickButtonExt(kIconsBitmap, 186, 270, kRandomSeed, CPoint(370, 0), 30, mainTab);
    panel->addView(mainTab);
}

// Builds the ID tab, hidden at first. Its three rows follow the order of use: open the account
// page, paste the ID, validate it.
void NNCreatePresetDialog::buildConfigTab() {
    configTab = new CViewContainer(scaled(CRect(0, 24, 480, 408)));
    configTab->setTransparency(false);
    configTab->setBackgroundColor(kColourA);
    configTab->setVisible(false);
    CBitmap* icons = getBitmap(kIconsBitmap);
    for (int k = 0; k < 3; ++k) {
        const CCoord y = 24 + 60 * k;
        CTextLabel* l = addTextLabel(CRect(12, y, 24, y + 36), std::to_string(k + 1), kCenterText, kNoFrame, configTab);
        l->setTransparency(true);
        l->setFontColor(kWhite);
        l->setFont(font);
        addImage(this, icons, CRect(36, y, 72, y + 36), CPoint(36 * k, 36), configTab, scale);
    }
    idActionsButton = addButton(kIdActionsButton, CRect(198, 80, 216, 98), kIdActionsUp, false, configTab);
    idActionsButton->setBackColor(kColourA);
    idActionsButton->setFrameColor(kColourB);
    // The entry order is a contract with idAction(), which treats 0 as Paste, 1 as Clear and 2 as
    // Undo; valueChanged() also addresses Undo as entry 2.
    addOptionMenuFromSpec(-1, "Paste Clear Undo ", 210, 90, kIdActionsMenu, 0, false, nullptr, configTab);
    messageLabel = addLabeledValue(CRect(252, 42, 456, 180), "Assistant", CRect(252, 22, 456, 34), configTab);
    informationLabel = addLabeledValue(CRect(14, 224, 456, 364), "Information", CRect(12, 204, 456, 216), configTab);
    addCaption("Copy ID from account", CRect(84, 22, 216, 34), configTab);
    addCaption("Validate ID", CRect(84, 142, 216, 154), configTab);
    addLabeledTextEdit(kIdField, CRect(84, 102, 216, 120), "Paste ID", CRect(84, 82, 216, 94), configTab)->setMaxLength(32);
    styleActionButton(addButton(kAccountPage, CRect(84, 42, 216, 60), "Open Account Page", false, configTab));
    validateButton = addButton(kValidate, CRect(84, 162, 216, 180), "Validate", false, configTab);
    styleActionButton(validateButton);
    panel->addView(configTab);
}

// Gives null for an unknown tag. Callers in this file use the result unchecked, which holds
// because the constructor creates the seed, weight, amount and ID fields.
CTextEdit* NNCreatePresetDialog::getTextField(int32_t tag) const {
    auto it = textFields.find(tag);
    return it == textFields.end() ? nullptr : it->second;
}

// The idle title has thin spaces only between its letters, while the processing title has one
// after each letter, before the dots. Splitting by char works because both words are plain ASCII.
void NNCreatePresetDialog::setSubmitTitle(bool processing) {
    std::string title;
    if (processing) {
        for (char c : std::string("PROCESSING")) title += std::string(1, c) + kThinSpace;
        title += "...";
    } else {
        for (char c : std::string("SUBMIT")) title += (title.empty() ? "" : kThinSpace) + std::string(1, c);
    }
    submitButton->setTitle(title);
    submitButton->invalid();
}

// Switches visibility and both tab buttons together, so that exactly one tab is shown and only the
// other one can be clicked.
void NNCreatePresetDialog::showMainTab() {
    configTab->setVisible(false);
    mainTab->setVisible(true);
    mainTabButton->setMouseEnabled(false);
    mainTabButton->setValue(1);
    configTabButton->setMouseEnabled(true);
    configTabButton->setValue(0);
    redraw();
}

// Counterpart of showMainTab(). It is also called by code when no ID is stored or the account is
// not active.
void NNCreatePresetDialog::showConfigTab() {
    mainTab->setVisible(false);
    configTab->setVisible(true);
    mainTabButton->setMouseEnabled(true);
    mainTabButton->setValue(0);
    configTabButton->setMouseEnabled(false);
    configTabButton->setValue(1);
    redraw();
}

// ---- labels -------------------------------------------------------------------------------------------

void NNCreatePresetDialog::setLabel(CTextLabel* label, const std::string& text) {
    label->setText(text);
    dirty = true;
}

// Adds a line below the present text; the newline is left out for an empty label, so no blank
// first line appears.
void NNCreatePresetDialog::appendLine(CTextLabel* label, const std::string& line) {
    const std::string current = label->getText();
    setLabel(label, current.empty() ? line : current + "\n" + line);
}

void NNCreatePresetDialog::redraw() {
    dirty = true;
    invalid();
}

// Without force the idle text only fills an empty label, so that a message set earlier in show()
// survives. The help timer passes true to replace hover help.
void NNCreatePresetDialog::showDescription(bool force) {
    if (!force && !descriptionLabel->getText().empty()) return;
    setLabel(descriptionLabel, kIdleDescription);
}

// Shows how many tasks are running. lastTaskCount remembers the last positive count: after 3
// running tasks a count of 0 reads "All AI tasks are completed", while a dialog that has not yet
// seen a task shows nothing.
void NNCreatePresetDialog::showTaskCounter() {
    int32_t count = 0;
    MetadataStorage* storage = getMetadataStorage();
    // A missing storage counts as failure through code -1. The count is used only with one of the
    // three accepted codes and when it is at least 1.
    const int32_t code = storage ? storage->getAiTaskCount(count).code : -1;
    if ((code == 0 || code == 100 || code == 101) && count >= 1) {
        lastTaskCount = count;
        setLabel(taskLabel, "AI tasks in progress: " + std::to_string(count));
    } else {
        setLabel(taskLabel, lastTaskCount >= 1 ? "All AI tasks are completed" : "");
    }
}

// Periodic repaint. The four labels are refreshed on each call, the whole section only when
// something has set dirty since the last one.
void NNCreatePresetDialog::onIdle() {
    MutexGuard guard(getMutex());
    for (CTextLabel* l : {descriptionLabel, taskLabel, messageLabel, informationLabel}) l->invalid();
    if (dirty) {
        dirty = false;
        invalid();
    }
}

// ---- catalogue menus ------------------------------------------------------------------------------------

std::string NNCreatePresetDialog::menuTitle(int32_t tag) const {
    COptionMenu* menu = getOptionMenu(tag);
    CMenuItem* item = menu ? menu->getCurrent() : nullptr;
    return item ? item->getTitle() : std::string();
}

// Fills the menus from the top of the chain net, model, timbre, mode, corrector, since each list
// depends on the names chosen above it. mask says which menus are emptied and refilled. Indexes in
// range win over the names in params. Note the argument order: corrector stands before timbre and
// mode.
void NNCreatePresetDialog::fillCatalogueMenus(int32_t net, int32_t model, int32_t corrector, int32_t timbre, int32_t mode,
                                              int32_t mask, const AIParams* params) {
    // menus, bits and selected share one index, the level, so the order in both arrays must agree
    // with the level constants.
    COptionMenu* menus[5] = {getOptionMenu(kNetMenu), getOptionMenu(kModelMenu), getOptionMenu(kTimbreMenu),
                             getOptionMenu(kModeMenu), getOptionMenu(kCorrectorMenu)};
    const int32_t bits[5] = {kRefillNet, kRefillModel, kRefillTimbre, kRefillMode, kRefillCorrector};
    for (int i = 0; i < 5; ++i)
        if (mask & bits[i]) menus[i]->removeAllEntry();
    // Picks an index in three steps: the given one if it lies within the list, else the first
    // entry equal to the wanted name, else 0. With three names, -1 and no match give 0. Callers
    // must pass a non-empty list, as 0 is then always valid.
    auto choose = [](int32_t given, const std::vector<std::string>& names, const std::string* wanted) {
        if (given >= 0 && given < int32_t(names.size())) return given;
        if (wanted)
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == *wanted) return int32_t(i);
        return 0;
    };
    auto fill = [&](int level, const std::vector<std::string>& names) {
        if (mask & bits[level])
            for (const std::string& n : names) menus[level]->addEntry(n);
    };
    // Records the choice and moves the menu to it. Keeping selected in step lets valueChanged()
    // recognise a repeated choice of the same entry.
    auto pick = [&](int level, int32_t index) {
        selected[size_t(level)] = index;
        menus[level]->setCurrent(index);
        menus[level]->setValue(float(index));
    };
    const std::vector<std::string> nets = catalogue.catalogueNetNames();
    fill(kNet, nets);
    if (nets.empty()) {
        selected.fill(-1);
        return;
    }
    // All levels start at -1, so whatever lies below the first empty list stays marked as not
    // chosen.
    selected.fill(-1);
    // The net is recorded without pick(): after a user's change the net menu already stands on it,
    // and with params it is positioned by title further down.
    selected[kNet] = choose(net, nets, params ? &params->net : nullptr);
    const std::string& n = nets[size_t(selected[kNet])];
    const std::vector<std::string> models = catalogue.catalogueModelNames(n);
    fill(kModel, models);
    // An empty list ends the descent, because the lists below cannot be looked up without a name
    // from this level.
    if (!models.empty()) {
        pick(kModel, choose(model, models, params ? &params->model : nullptr));
        const std::string& m = models[size_t(selected[kModel])];
        const std::vector<std::string> timbres = catalogue.catalogueTimbreNames(n, m);
        fill(kTimbre, timbres);
        if (!timbres.empty()) {
            pick(kTimbre, choose(timbre, timbres, params ? &params->timbre : nullptr));
            const std::string& t = timbres[size_t(selected[kTimbre])];
            const std::vector<std::string> modes = catalogue.catalogueModeNames(n, m, t);
            fill(kMode, modes);
            if (!modes.empty()) {
                pick(kMode, choose(mode, modes, params ? &params->mode : nullptr));
                const std::vector<std::string> correctors =
                    catalogue.catalogueCorrectorNames(n, m, t, modes[size_t(selected[kMode])]);
                fill(kCorrector, correctors);
                if (!correctors.empty()) {
                    // Entry 0 is avoided whenever there is another. With three correctors, a given
                    // 0 becomes 1 and a given 2 stays; with only one, the index is 0. If no valid
                    // index is given, the name from params is searched from entry 1 on, with 1 as
                    // fallback.
                    const int32_t count = int32_t(correctors.size());
                    int32_t index = corrector;
                    if (index >= 0 && index < count) {
                        if (index == 0 && count >= 2) index = 1;
                    } else {
                        index = count >= 2 ? 1 : 0;
                        if (params)
                            for (int32_t i = 1; i < count; ++i)
                                if (correctors[size_t(i)] == params->corrector) index = i;
                    }
                    pick(kCorrector, index);
                }
            }
        }
    }
    // With params the menus are finally set by title, which also places the net menu that was only
    // recorded above.
    if (params) {
        selectMenuEntryByTitle(menus[kNet], params->net);
        selectMenuEntryByTitle(menus[kModel], params->model);
        selectMenuEntryByTitle(menus[kCorrector], params->corrector);
        selectMenuEntryByTitle(menus[kMode], params->mode);
        selectMenuEntryByTitle(menus[kTimbre], params->timbre);
        menus[kNet]->invalid();
    }
    for (int i = 1; i < 5; ++i) menus[i]->invalid();
}

// ---- events ---------------------------------------------------------------------------------------------

void NNCreatePresetDialog::publish(IEvent& event) {
    if (EventBus* bus = getEventBus()) bus->publish(&event);
}

// Entry point for subscribed events. The casts rely on each event type being matched by its id.
void NNCreatePresetDialog::process(IEvent* event) {
    if (!event) return;
    switch (event->getType()) {
    case EventIds::ModalDialogOpened:
        // Only the reply dialog hides this one. show() itself publishes the same kind of event
        // with this dialog's own id, which must not hide it.
        if (static_cast<ModalDialogOpenedEvent*>(event)->dialogId == kReplyMessageDialogId) setVisible(false);
        break;
    case EventIds::ShowNNGeneratePresetDialog: show(*static_cast<ShowNNGeneratePresetDialogEvent*>(event)); break;
    case EventIds::AIDialogSubmitResult: {
        auto* e = static_cast<AIDialogSubmitResultEvent*>(event);
        showTaskCounter();
        setLabel(descriptionLabel, e->errorCode == 0 ? std::string("Request is successfully submitted.")
                                                     : "Error occurs: " + e->getMessage() + ".");
        setSubmitTitle(false);
        setLook(submitButton, true, kNormalLook);
        break;
    }
    case EventIds::AIGenerationResultSaved: {
        {
            // Stops a pending help tick first, since it would replace the line appended below with
            // the idle text. The inner block releases the lock before the labels are changed.
            MutexGuard guard(&timerLock);
            if (helpTimer) helpTimer->stop();
        }
        showTaskCounter();
        appendLine(descriptionLabel,
                   "Presets are stored in " + static_cast<AIGenerationResultSavedEvent*>(event)->folder + " folder.");
        break;
    }
    case EventIds::AIError: {
        auto* e = static_cast<AIErrorEvent*>(event);
        // A missing message becomes an empty string, whereas the optional second text stays a
        // pointer and may be null.
        showServiceError(e->param2 ? *e->param2 : std::string(), e->param3);
        break;
    }
    case EventIds::GetAISubscriptionInfo: setLabel(messageLabel, "Updating..."); break;
    case EventIds::GetAISubscriptionInfoResponse: {
        auto* e = static_cast<GetAISubscriptionInfoResponse*>(event);
        static const AITokenInfo none;
        // Missing parts are replaced: no status becomes 0, which showAccountStatus() handles as an
        // error because it is not 200, and no details become a default AITokenInfo.
        showAccountStatus(e->param1 ? *e->param1 : 0, e->param2 ? *e->param2 : none, e->saveAccountId);
        break;
    }
    default: break;
    }
}

// Opens the dialog: announces it, loads the catalogue, copies the parameters into the controls,
// requests the account status if an ID is stored, and only then makes the panel visible. Without
// an ID it opens on the Config tab with Submit and Validate disabled.
void NNCreatePresetDialog::show(const ShowNNGeneratePresetDialogEvent& event) {
    Config* config = getConfig();
    ModalDialogOpenedEvent opened(kDialogId);
    publish(opened);
    const AIParams params = event.params;
    if (config) catalogue.loadAIModelCatalogue(*config);
    else catalogue.loadFromConfigurationText(std::string());
    // Negative indexes are out of range for all levels, so the names in params decide the
    // selection.
    fillCatalogueMenus(-1, -1, -1, -1, -1, 31, &params);
    getTextField(kPresetCount)->setText(std::to_string(params.presetCount));
    getTextField(kSeedField)->setText(std::to_string(combineSeed(params.seed0, params.seed1, params.seed2, params.seed3)));
    // The fraction is cut off, not rounded: a weight of 75.9 shows as 75 and puts the knob at
    // 0.75.
    const std::string weight = std::to_string(int64_t(params.weight));
    getTextField(kWeightField)->setText(weight);
    if (CKnob* knob = getKnob(kWeightKnob)) knob->setValue(float(readInteger(weight)) / 100.f);
    int32_t kind = 0;
    std::string id = readStoredAIAccountId(kind);
    // Only the masked form is put on screen. Its '*' is what later tells validate() and
    // showAccountStatus() that the field does not contain the real ID.
    getTextField(kIdField)->setText(maskAccountId(id));
    showTaskCounter();
    if (!id.empty()) {
        // The event carries a pointer to the local string, so a receiver that needs the ID after
        // this method returns has to copy it.
        GetAISubscriptionInfoEvent status(&id, true);
        publish(status);
    }
    setSubmitTitle(false);
    submitButton->setMouseEnabled(false);
    if (id.empty()) {
        showConfigTab();
        setLook(submitButton, false, kDisabledLook);
        setLook(validateButton, false, kDisabledLook);
        setLabel(descriptionLabel, kSwitchToConfig);
        setLabel(messageLabel, "Copy ID from online account page to activate TS AI.");
        setLabel(informationLabel, "");
    }
    showDescription(false);
    panel->setVisible(true);
    setVisible(true);
    escape.watch(getFrame());
    redraw();
}

// Handles the answer to an account request. Anything but 200 blocks both buttons and ends there.
// Otherwise the details are listed, a newly typed ID may be stored, and the buttons are set
// according to whether the account is active.
void NNCreatePresetDialog::showAccountStatus(int32_t status, const AITokenInfo& info, bool save) {
    // validate() blocks the Main tab while it waits; this undoes it for successful and failed
    // answers alike.
    mainTab->setMouseEnabled(true);
    if (status != 200) {
        setLabel(messageLabel, "ID validation error: ");
        configTabButton->setMouseEnabled(false);
        setLook(submitButton, false, kDisabledLook);
        setLook(validateButton, false, kDisabledLook);
        redraw();
        return;
    }
    std::string s;
    // Joins lines without a leading newline. With status active, 40 presets in total and 5 today,
    // the result is "ID status: active", "Presets left (total): 40" and "Presets left (today): 5"
    // on three lines.
    auto line = [&s](const std::string& l) { s += (s.empty() ? "" : "\n") + l; };
    if (!info.status.empty()) s = "ID status: " + info.status;
    const bool active = info.status == "active";
    // A value of -1 leaves its line out, while 0 is a real count and is shown.
    if (info.presets_left != -1) line("Presets left (total): " + std::to_string(info.presets_left));
    if (info.presets_left_today != -1) {
        const std::string l = "Presets left (today): " + std::to_string(info.presets_left_today);
        line(l);
        appendLine(descriptionLabel, l);
    }
    if (info.pause_until_generation > 0)
        line("You have reached the limit. Service will be resumed in " + pauseText(info.pause_until_generation));
    if (!info.expiration_date.empty()) line("TS AI subscription expires on " + info.expiration_date);
    if (!info.info_config_page.empty()) line(info.info_config_page);
    if (!info.info_main_page.empty()) appendLine(descriptionLabel, info.info_main_page);
    setLabel(informationLabel, s);
    setLabel(messageLabel, "");
    CTextEdit* idField = getTextField(kIdField);
    // Storing a text with '*' would overwrite the real ID with its mask. The order inside matters
    // too: the field is masked only after its text has been saved, because the full ID is gone
    // from the field afterwards.
    if (save && idField->getText().find('*') == std::string::npos) {
        int32_t kind = 0;
        saveStoredAIAccountId(idField->getText(), kind);
        idField->setText(maskAccountId(idField->getText()));
    }
    // An inactive account forces the Config tab and replaces the details set above with one
    // explanation. An empty field asks for an ID before the status is even looked up.
    if (!active) {
        showConfigTab();
        setLabel(descriptionLabel, kSwitchToConfig);
        std::string text;
        if (idField->getText().empty()) text = "Copy ID from online Account Page to activate TS AI.";
        else
            for (const StatusText& t : kStatusTexts)
                if (info.status == t.status) text = t.text;
        setLabel(messageLabel, text);
        setLabel(informationLabel, "");
        configTabButton->setMouseEnabled(false);
        setLook(submitButton, false, kDisabledLook);
        setLook(validateButton, false, kDisabledLook);
    } else {
        setLook(validateButton, true, kNormalLook);
        // Submit depends on today's remaining amount: 0 disables it and a positive number enables
        // it.
        if (info.presets_left_today == 0) setLook(submitButton, false, kDisabledLook);
        else if (info.presets_left_today > 0) setLook(submitButton, true, kNormalLook);
    }
    redraw();
}

// Shows a service failure and makes both buttons usable again for another attempt.
void NNCreatePresetDialog::showServiceError(const std::string& message, const std::string* second) {
    {
        MutexGuard guard(&timerLock);
        if (helpTimer) helpTimer->stop();
        // Keeps hover help away from the error text until onHelpTimer() clears the flag. The Main
        // tab is unblocked as well, since the error may be the reply to validate().
        errorShown = true;
        mainTab->setMouseEnabled(true);
    }
    // The message goes to the label of the open tab; the second text has a place only on the Main
    // tab, where it takes over the task line and clears it when absent.
    if (mainTab->isVisible()) {
        setLabel(descriptionLabel, message);
        setLabel(taskLabel, second ? *second : std::string());
    } else if (configTab->isVisible()) {
        setLabel(messageLabel, message);
    }
    setSubmitTitle(false);
    setLook(submitButton, true, kNormalLook);
    setLook(validateButton, true, kNormalLook);
    redraw();
}

// ---- controls -------------------------------------------------------------------------------------------

void NNCreatePresetDialog::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    const float value = control->getValue();
    // A kick button reports twice, with its value up and then back at zero; acting only on the
    // first keeps one click from running its action twice.
    const bool kicked = value > 0.f;
    switch (tag) {
    case kSubmit: if (kicked) submit(); break;
    case kClose: if (kicked) close(); break;
    case kExport: if (kicked) exportChoices(); break;
    case kImport: if (kicked) importChoices(); break;
    case kMainTab: if (value > 0.5f) showMainTab(); break;
    case kConfigTab: if (value > 0.5f) showConfigTab(); break;
    case kRandomSeed:
        if (kicked) {
            const int32_t b0 = seedByte(), b1 = seedByte(), b2 = seedByte(), b3 = seedByte();
            getTextField(kSeedField)->setText(std::to_string(combineSeed(b0, b1, b2, b3)));
        }
        break;
    case kAccountPage:
        if (kicked) openWithDesktop(getEventBus(), onlineSettings().webSiteAddress + kAccountPagePath, "The page");
        break;
    case kValidate: if (kicked) validate(); break;
    case kIdField: idEdited(); break;
    case kWeightField: weightEdited(); break;
    case kWeightKnob: getTextField(kWeightField)->setText(std::to_string(int(value * 100.f))); break;
    case kIdActionsButton:
        if (kicked) {
            idActionsButton->setTitle(kIdActionsDown);
            if (COptionMenu* menu = getOptionMenu(kIdActionsMenu)) {
                std::list<std::string>* undo = getTextUndoList();
                // Undo can be chosen only while there is an earlier text to return to.
                if (CMenuItem* item = menu->getEntry(2)) item->setEnabled(undo && !undo->empty());
                menu->popup();
            }
        } else {
            idActionsButton->setTitle(kIdActionsUp);
        }
        break;
    case kIdActionsMenu: idAction(int32_t(value + 0.5f)); break;
    case kNetMenu: case kModelMenu: case kTimbreMenu: case kModeMenu: {
        // Menu values are floats holding an index; adding 0.5 before cutting gives the nearest
        // integer.
        const int32_t index = int32_t(value + 0.5f);
        auto current = [this](int32_t t) { COptionMenu* m = getOptionMenu(t); return m ? m->getCurrentIndex() : -1; };
        // Refills only the menus below the changed one, so the mask shrinks from 15 for the net to
        // 8 for the mode. Levels above keep their current index and those below restart at 0.
        // Choosing the present entry again does nothing, which keeps the lower choices.
        if (tag == kNetMenu && index != selected[kNet]) fillCatalogueMenus(index, 0, 0, 0, 0, 15, nullptr);
        if (tag == kModelMenu && index != selected[kModel]) fillCatalogueMenus(current(kNetMenu), index, 0, 0, 0, 14, nullptr);
        if (tag == kTimbreMenu && index != selected[kTimbre])
            fillCatalogueMenus(current(kNetMenu), current(kModelMenu), 0, index, 0, 12, nullptr);
        if (tag == kModeMenu && index != selected[kMode])
            fillCatalogueMenus(current(kNetMenu), current(kModelMenu), current(kCorrectorMenu), current(kTimbreMenu), index, 8, nullptr);
        break;
    }
    default: break;
    }
}

// Ends the escape watch, hides the section and publishes the closing counterpart of the event sent
// by show(). Focus goes back to the parent view, so no hidden field keeps the keyboard.
void NNCreatePresetDialog::close() {
    escape.stop();
    setVisible(false);
    ModalDialogClosedEvent closed(kDialogId);
    publish(closed);
    if (CFrame* f = getFrame()) {
        f->setFocusView(getParentView());
        f->invalid();
    }
}

// Limits the typed weight to 0 to 100 and aligns knob and field: 150 turns the knob to 1.0 and the
// field is rewritten as 100.
void NNCreatePresetDialog::weightEdited() {
    CTextEdit* field = getTextField(kWeightField);
    int64_t v = readInteger(field->getText());
    v = v < 0 ? 0 : v > 100 ? 100 : v;
    if (CKnob* knob = getKnob(kWeightKnob)) knob->setValue(float(v) / 100.f);
    field->setText(std::to_string(v));
}

// Trims the typed ID and decides whether it can be validated. Text with a '*' is accepted only if
// it is exactly the mask of the stored ID, so a partly edited mask leaves Validate disabled.
void NNCreatePresetDialog::idEdited() {
    CTextEdit* field = getTextField(kIdField);
    const std::string text = trimText(field->getText());
    int32_t kind = 0;
    const bool usable = !text.empty() &&
                        (text.find('*') == std::string::npos || text == maskAccountId(readStoredAIAccountId(kind)));
    setLook(validateButton, usable, usable ? kNormalLook : kDisabledLook);
    field->setText(text);
}

// Runs an entry of the ID menu. Paste and Clear push the old text onto the undo list before
// changing the field; Undo takes the latest one back.
void NNCreatePresetDialog::idAction(int32_t entry) {
    CTextEdit* field = getTextField(kIdField);
    std::list<std::string>* undo = getTextUndoList();
    CFrame* f = getFrame();
    if (entry == 0) {
        std::string clip;
        // Paste needs a non-empty text as the first clipboard item; otherwise the field and the
        // undo list stay as they are. Longer text is cut to 40 characters.
        if (f && f->getClipboardItemCount() > 0 && f->getClipboardItemType(0) == CFrame::kClipboardText &&
            f->getClipboardData(0, clip) && !clip.empty()) {
            if (undo) undo->push_back(field->getText());
            field->setText(clip.substr(0, 40));
            setLook(validateButton, true, kNormalLook);
        }
    } else if (entry == 1) {
        if (undo) undo->push_back(field->getText());
        field->setText("");
        setLook(validateButton, false, kDisabledLook);
        int32_t kind = 0;
        // Clear also erases the stored ID at once, not just the field. Undo restores only the text
        // of the field.
        saveStoredAIAccountId("", kind);
        setLook(submitButton, false, kDisabledLook);
        setLabel(informationLabel, "");
        setLabel(messageLabel, "ID information is removed from Zelvo.");
        redraw();
    } else if (entry == 2) {
        setLook(validateButton, true, kNormalLook);
        if (undo && !undo->empty()) {
            field->setText(undo->back());
            undo->pop_back();
        }
    }
    field->invalid();
}

// Requests the account status. The Main tab stays blocked until showAccountStatus() or
// showServiceError() enables it again.
void NNCreatePresetDialog::validate() {
    errorShown = false;
    mainTab->setMouseEnabled(false);
    setLabel(messageLabel, "Start token validation... Don't close the window.");
    const std::string text = getTextField(kIdField)->getText();
    int32_t kind = 0;
    // A masked text is useless to the service, so the stored ID is sent in its place; text without
    // '*' is sent as typed.
    std::string id = text.find('*') == std::string::npos ? text : readStoredAIAccountId(kind);
    GetAISubscriptionInfoEvent status(&id, false);
    publish(status);
}

// Collects all control values into a request for the target folder. It also writes the amount back
// to its field, so the user sees the number in use.
AIParams NNCreatePresetDialog::currentChoices(const WorkspacePath& target) {
    // Keeps the low 32 bits, which are then split into four bytes with the highest first: 16909060
    // is 0x01020304 and yields 1, 2, 3 and 4.
    const uint64_t seed = uint64_t(readInteger(getTextField(kSeedField)->getText())) & 0xFFFFFFFFu;
    CTextEdit* countField = getTextField(kPresetCount);
    int64_t count = readInteger(countField->getText());
    count = count < 0 ? 1 : count > 128 ? 128 : count;
    countField->setText(std::to_string(count));
    const double weight = std::strtod(getTextField(kWeightField)->getText().c_str(), nullptr);
    return AIParams(target, menuTitle(kNetMenu), menuTitle(kModelMenu), menuTitle(kCorrectorMenu), int32_t(count),
                    int32_t(seed >> 24), int32_t((seed >> 16) & 0xFF), int32_t((seed >> 8) & 0xFF), int32_t(seed & 0xFF),
                    menuTitle(kTimbreMenu), menuTitle(kModeMenu), weight);
}

// Starts a generation: checks the ID, creates the result folder, publishes the request, saves the
// choices, indexes the folder and switches Submit to processing. Both early exits happen before
// the request is published, so a failure there starts nothing.
void NNCreatePresetDialog::submit() {
    Config* config = getConfig();
    int32_t kind = 0;
    if (readStoredAIAccountId(kind).empty()) {
        setLabel(descriptionLabel, "Error: ID is not valid.\nSwitch to 'Config' tab and configure ID.");
        // Protects this message from hover help; the same is done when the folder cannot be
        // created.
        errorShown = true;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name = resultFolderName(local);
    errorShown = false;
    PresetManagerModel* model = getPresetManagerModel();
    BrowserFolder empty;
    // Without a model a local folder object stands in, so the code below needs no null checks.
    BrowserFolder& folder = model ? model->selectedFolder : empty;
    folder.isExpanded = true;
    const WorkspacePath target(folder.relativePath + "/" + name, folder.isFactory);
    std::error_code ec;
    // create_directories() returns false without an error if the folder already exists, so a clear
    // error code counts as success too. A missing config also fails here, which is why the code
    // below can use config unchecked.
    const bool made = config && (std::filesystem::create_directories(target.getAbsolutePath(*config), ec) || !ec);
    if (!made) {
        setLabel(descriptionLabel, "Failed to create the directory in workspace: " + target.getRelativePath());
        errorShown = true;
        return;
    }
    AIParams request = currentChoices(target);
    StartAIRequestEvent start(&request);
    publish(start);
    {
        // The lock covers only the change of the parameters and is released before save() is
        // called.
        MutexGuard guard(&config->mutex);
        config->setAiParams(request);
    }
    config->save();
    if (MetadataStorage* storage = getMetadataStorage()) {
        if (NewFileIndexer* indexer = storage->createNewFileIndexer(config->workspaceDir, false)) {
            // Registers the new folder with the metadata storage before the event below asks for
            // its pending animation by the same relative path.
            indexer->indexFile(target.getRelativePath(), true);
            indexer->forget();
        }
        storage->updateExpandableFlags();
    }
    UpdateFolderPendingAnimationEvent pending(target.getRelativePath());
    publish(pending);
    setSubmitTitle(true);
    // Blocks a second click while the request is being handed over; the submit result or a service
    // error restores title and look.
    setLook(submitButton, false, kProcessingLook);
}

// ---- help texts -----------------------------------------------------------------------------------------

void NNCreatePresetDialog::onMouseEntered(CView* view, CFrame*) {
    auto* control = dynamic_cast<CControl*>(view);
    if (!control || errorShown || !isVisible() || !isChild(view, true)) return;
    {
        MutexGuard guard(&timerLock);
        // Cancels the return to the idle text that leaving the previous control has scheduled.
        if (helpTimer) helpTimer->stop();
    }
    COptionMenu* net = getOptionMenu(kNetMenu);
    COptionMenu* model = getOptionMenu(kModelMenu);
    COptionMenu* timbre = getOptionMenu(kTimbreMenu);
    // With an empty catalogue these menus have no current entry and there are no names for the
    // lookups below.
    if (!net->getCurrent() || !model->getCurrent() || !timbre->getCurrent()) return;
    const std::string n = menuTitle(kNetMenu), m = menuTitle(kModelMenu), t = menuTitle(kTimbreMenu);
    const int32_t tag = control->getTag();
    if (tag == kModelMenu) return setLabel(descriptionLabel, catalogue.catalogueModelDescription(n, m));
    if (tag == kTimbreMenu) return setLabel(descriptionLabel, catalogue.catalogueTimbreDescription(n, m, t));
    if (tag == kModeMenu) {
        if (getOptionMenu(kModeMenu)->getCurrent())
            setLabel(descriptionLabel, catalogue.catalogueModeDescription(n, m, t, menuTitle(kModeMenu)));
        return;
    }
    // A control without an entry leaves the labels as they are.
    for (const HelpText& h : kHelpTexts)
        if (h.tag == tag) return setLabel(h.message ? messageLabel : descriptionLabel, h.text);
}

// Restarts the timer so that the full period counts from the latest exit; moving quickly across
// controls therefore does not bring the idle text up in between.
void NNCreatePresetDialog::onMouseExited(CView* view, CFrame*) {
    if (!dynamic_cast<CControl*>(view) || !isChild(view, true)) return;
    MutexGuard guard(&timerLock);
    if (!helpTimer) return;
    helpTimer->stop();
    helpTimer->start();
}

// Returns the labels to their resting text after a hover. It runs under timerLock, so nothing
// called from here may wait for that lock from elsewhere.
void NNCreatePresetDialog::onHelpTimer() {
    MutexGuard guard(&timerLock);
    // The first tick after an error only clears the flag and the task line and leaves the error
    // text in place. The timer keeps running, so a following tick can restore the resting text.
    if (errorShown) {
        errorShown = false;
        taskLabel->setText("");
        return;
    }
    if (submitButton->getMouseEnabled()) {
        showDescription(true);
    } else {
        setLabel(descriptionLabel, kSwitchToConfig);
        setLabel(messageLabel, "Copy ID from online account page to activate TS AI.");
        setLabel(informationLabel, "");
    }
    dirty = true;
}

// ---- AI parameters file ---------------------------------------------------------------------------------

void NNCreatePresetDialog::exportChoices() {
    NNPresetDataHolder holder;
    holder.setJsonText(aiParametersText(menuTitle(kNetMenu), menuTitle(kModelMenu), menuTitle(kCorrectorMenu),
                                        getTextField(kPresetCount)->getText(), getTextField(kSeedField)->getText(),
                                        menuTitle(kTimbreMenu), menuTitle(kModeMenu), getTextField(kWeightField)->getText()));
    FileOps files;
    files.saveWithDialog(&holder, getFrame());
}

// Loads choices from a file into the controls; nothing is sent or saved to the configuration until
// submit().
void NNCreatePresetDialog::importChoices() {
    NNPresetDataHolder holder;
    FileOps files;
    // Any result other than 0 leaves the present choices untouched.
    if (files.openAndLoad(&holder, getFrame()) != 0) return;
    const ImportedAIParameters in = readAIParameters(holder.document());
    getTextField(kSeedField)->setText(std::to_string(in.seed));
    getTextField(kPresetCount)->setText(std::to_string(in.count));
    getTextField(kWeightField)->setText(std::to_string(in.weight));
    // The knob is moved explicitly to match the field: an imported weight of 40 sets it to 0.4.
    if (CKnob* knob = getKnob(kWeightKnob)) knob->setValue(float(in.weight) / 100.f);
    // Only the five names are filled in, because fillCatalogueMenus() reads nothing else from the
    // parameters. A name the catalogue does not have falls back to a default entry.
    AIParams p;
    p.net = in.net;
    p.model = in.model;
    p.corrector = in.corrector;
    p.timbre = in.timbre;
    p.mode = in.mode;
    fillCatalogueMenus(-1, -1, -1, -1, -1, 31, &p);
    redraw();
}
