/*
 * Builds a hidden preferences panel once and reuses it for each showing. The show event makes
 * process copy the configuration into the controls and open the panel; the buttons come back
 * through valueChanged, and finish closes the panel and, on Ok, writes the differences back. Until
 * then a newly picked folder lives in chosenFolder alone, so Cancel has nothing to undo. The
 * configuration's mutex is held while its settings are read or written here, but not while it is
 * saved or the change is announced.
 */
#include "editor/dialogs/ConfigDialog.h"

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CCheckBox.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "editor/FileOps.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/MutexGuard.h"
#include "storage/Bank.h"
#include "storage/StorageText.h"

namespace {

constexpr CColor kBackdrop{32, 32, 32, 192};
constexpr CColor kPanelFill{60, 68, 80, 245};
constexpr CColor kTitleBack{28, 34, 44, 245};
constexpr CColor kTextColour{206, 221, 233, 255};
constexpr CColor kFieldColour{36, 42, 52, 255};
constexpr CCoord kPanelWidth = 600;  // scale 1
constexpr CCoord kPanelHeight = 300;
constexpr int32_t kCheckBoxBitmap = 907;
constexpr int32_t kBrowseBitmap = 906;
constexpr int32_t kButtonBitmap = 905;

struct Caption { const char* text; CRect rect; };
// Places are written for the 600 by 300 panel at scale 1.
const Caption kCaptions[] = {
    {"Default Author", CRect(14, 42, 120, 60)},
    {"Default Vendor", CRect(14, 65, 120, 83)},
    {"Action for modified preset", CRect(14, 125, 220, 143)},
    {"Workspace directory", CRect(14, 209, 150, 227)},
};

struct CheckRow { int32_t tag; const char* title; CRect rect; };
// The rows must stay in tag order from kConfirmSaving upward: the constructor stores row i in
// checkBoxes[i], and getCheckBox finds it again by tag minus kConfirmSaving, so kNoInitPreset (7)
// is entry 2.
const CheckRow kChecks[] = {
    {ConfigDialog::kConfirmSaving, "Confirm saving changes", CRect(14, 148, 260, 166)},
    {ConfigDialog::kSaveWithoutConfirm, "Save changes without confirmation", CRect(14, 171, 260, 189)},
    {ConfigDialog::kNoInitPreset, "Don't create \"init\" preset on disk", CRect(314, 148, 580, 166)},
    {ConfigDialog::kConvertLegacy, "Convert legacy presets/bank on import", CRect(314, 171, 580, 189)},
};

float checked(bool on) { return on ? 1.f : 0.f; }

}  // namespace

// Creates every control up front and leaves the dialog hidden; no setting is read until the show
// event arrives.
ConfigDialog::ConfigDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(controller, sectionId, -1, rect, frame, background) {
    holdPointerWhileShown();
    if (EventBus* bus = getEventBus()) bus->subscribe(EventIds::ShowConfigDialog, this);
    // One font serves the title, captions, fields, boxes and path, at 12, 18 or 24 points for
    // scale index 1, 2 or 3. The destructor gives up the reference taken here.
    font = new CFontDesc("Arial", getScaleIndex() == 2 ? 18 : getScaleIndex() == 3 ? 24 : 12);

    setTransparency(false);
    setBackgroundColor(kBackdrop);
    setVisible(false);

    // Sizes and corner are cut to whole pixels. At scale 1 in an editor 1000 wide, the panel is
    // 600 wide and starts at 500 - 300 = 200.
    CCoord pw = int(kPanelWidth * scale), ph = int(kPanelHeight * scale);
    CCoord left = int(rect.getWidth() / 2 - pw / 2), top = int(rect.getHeight() / 2 - ph / 2);
    panel = new CViewContainer(CRect(left, top, left + pw, top + ph));
    panel->setTransparency(false);
    panel->setBackgroundColor(kPanelFill);

    CTextLabel* title = addTextLabel(CRect(1, 1, 599, 24), "Preferences", kCenterText, kNoFrame, panel);
    title->setBackColor(kTitleBack);
    title->setFontColor(kTextColour);
    title->setFont(font);
    for (const Caption& c : kCaptions) {
        CTextLabel* label = addTextLabel(c.rect, c.text, kLeftText, kNoFrame, panel);
        label->setTransparency(true);
        label->setFrameWidth(0);
        label->setFontColor(kTextColour);
        label->setFont(font);
    }

    // Both text fields share this set-up and differ in height and tag. The lambda puts the field
    // into the panel itself.
    auto field = [this](CCoord y, int32_t tag) {
        CTextEdit* edit = addTextEdit(120, y, 300, 18, tag, false);
        edit->setMaxLength(kMaxCharacters);
        edit->setImmediateTextChange(true);
        edit->setBackColor(kFieldColour);
        edit->setFrameColor(kFieldColour);
        edit->setFontColor(kTextColour);
        edit->setTextInset(CPoint(5, 1));
        edit->setFont(font);
        edit->setWantsFocus(true);
        panel->addView(edit);
        return edit;
    };
    authorField = field(42, kAuthor);
    vendorField = field(65, kVendor);

    CBitmap* box = getBitmap(kCheckBoxBitmap);
    // The count must match both kChecks and the checkBoxes array.
    for (size_t i = 0; i < 4; ++i) {
        auto* cb = new CCheckBox(scaled(kChecks[i].rect), this, kChecks[i].tag, kChecks[i].title, box);
        cb->setTransparency(true);
        cb->setFontColor(kTextColour);
        cb->setFont(font);
        panel->addView(cb);
        checkBoxes[i] = cb;
    }

    pathLabel = addTextLabel(CRect(14, 231, 550, 249), "", kLeftText, 0, panel);
    pathLabel->setBackColor(kPanelFill);
    pathLabel->setFrameColor(kFieldColour);
    pathLabel->setFrameWidth(1);
    pathLabel->setTextInset(CPoint(5, 2));
    pathLabel->setFontColor(kTextColour);
    pathLabel->setFont(font);

    addKickButton(kBrowseBitmap, 555, 231, kBrowse, panel);
    // Buttons are placed from the panel's lower right corner: Cancel at x 518 and Ok at x 338,
    // both at y 268, in scale 1 units.
    addKickButtonExt(kButtonBitmap, kPanelWidth - 82, kPanelHeight - 32, kCancel, CPoint(671, 0), 64, panel);
    addKickButtonExt(kButtonBitmap, kPanelWidth - 262, kPanelHeight - 32, kOk, CPoint(1006, 0), 64, panel);
    addView(panel);
}

ConfigDialog::~ConfigDialog() {
    // Taken off the bus first, so that no show event can reach a dialog being torn down. The
    // EscapeKey member drops its keyboard hook in its own destructor.
    if (EventBus* bus = getEventBus()) bus->unsubscribeAll(this);
    if (font) font->forget();
}

// Gives null for a tag that is no check box; the callers here pass box tags and use the result
// unchecked.
CCheckBox* ConfigDialog::getCheckBox(int32_t tag) const {
    return tag >= kConfirmSaving && tag <= kConvertLegacy ? checkBoxes[tag - kConfirmSaving] : nullptr;
}

// Without a bus the event is dropped.
void ConfigDialog::publish(IEvent& event) {
    if (EventBus* bus = getEventBus()) bus->publish(&event);
}

// Overwrites every control, so edits left over from a cancelled showing disappear. The lock keeps
// the settings consistent with each other while they are read.
void ConfigDialog::fillFromConfig(Config& config) {
    MutexGuard guard(&config.mutex);
    authorField->setText(config.defaultAuthor);
    vendorField->setText(config.defaultVendor);
    // Kept exactly as configured, while the label shows a normalised form. finish compares this
    // string with the configuration, so a mere difference in slashes is not taken for a change.
    chosenFolder = config.workspaceDir;
    pathLabel->setText(normalizeSlashes(config.workspaceDir));
    getCheckBox(kConfirmSaving)->setValue(checked(config.confirmSavingChanges));
    // The two boxes exclude each other, but the configuration may hold both flags. Asking first
    // wins then: with both true, only the confirm box is ticked.
    getCheckBox(kSaveWithoutConfirm)->setValue(checked(config.saveChangesWithoutConfirm && !config.confirmSavingChanges));
    getCheckBox(kNoInitPreset)->setValue(checked(config.applyInitToCurrent != 0));
    getCheckBox(kConvertLegacy)->setValue(checked(config.convertLegacyOnImport != 0));
}

// The dialog id is stored before the opened event goes out, and the same id is sent again on
// closing. Without a configuration the controls keep what they last held.
void ConfigDialog::process(IEvent* event) {
    if (!event || event->getType() != EventIds::ShowConfigDialog) return;
    dialogId = static_cast<ShowConfigDialogEvent*>(event)->dialogId;
    if (Config* config = getConfig()) fillFromConfig(*config);
    ModalDialogOpenedEvent opened(dialogId);
    publish(opened);
    setVisible(true);
    escape.watch(getFrame());
    invalid();
}

// Lets the user pick a folder and keeps it as a pending choice. A missing desktop dialog, a
// cancelled selector or a refused folder leaves the earlier choice in place.
void ConfigDialog::chooseFolder() {
    if (!FileOps::desktopDialogsAvailable(getFrame())) return;
    CNewFileSelector* selector = CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectDirectory);
    if (!selector) return;
    selector->setTitle("Select workspace directory");
    if (FileOps::runSelector(selector, getFrame()) && selector->getNumSelectedFiles() > 0) {
        std::string folder = selector->getSelectedFile(0);
        // The workspace takes the index and every preset the browser writes: the factory library, which
        // comes whole with the plug-in, takes none of them.
        if (const std::string refused = factoryLibraryRefusal(folder); !refused.empty()) {
            ShowMessageOkDialogEvent box("Failed to choose the workspace directory\n" + refused +
                                         "\nThe workspace directory was not changed.");
            publish(box);
        } else if (folder != chosenFolder) {
            // The slash is added before normalising, so that the choice is stored as a directory
            // path.
            chosenFolder = normalizeSlashes(folder + "/");
            pathLabel->setText(chosenFolder);
            pathLabel->invalid();
        }
    }
    // Reached after a choice, a refusal and a cancel alike, so the selector is released on each of
    // these paths.
    selector->forget();
}

// Shared end of Ok, Cancel and Escape. The dialog is hidden and its closing announced before any
// setting is written, so a failure message appears after this dialog has gone.
void ConfigDialog::finish(bool save) {
    escape.stop();
    setVisible(false);
    if (CFrame* f = getFrame()) {
        // Focus is taken away only when it sits inside this dialog; a view elsewhere keeps it.
        if (isChild(f->getFocusView(), true)) f->setFocusView(nullptr);
        f->invalid();
    }
    ModalDialogClosedEvent closed(dialogId);
    publish(closed);
    // Cancel leaves this null and so skips the whole write-back, as does a missing configuration.
    Config* config = save ? getConfig() : nullptr;
    if (config) {
        const std::string author = authorField->getText();
        const std::string vendor = vendorField->getText();
        const bool confirm = getCheckBox(kConfirmSaving)->isChecked();
        const bool withoutConfirm = getCheckBox(kSaveWithoutConfirm)->isChecked();
        const bool noInit = getCheckBox(kNoInitPreset)->isChecked();
        const bool convert = getCheckBox(kConvertLegacy)->isChecked();
        int32_t mask = 0;
        {
            // This block limits the lock to comparing and copying. The control values were
            // gathered before it, and saving and publishing come after it is released.
            MutexGuard guard(&config->mutex);
            if (chosenFolder != config->workspaceDir) mask |= ConfigChanges::WorkspaceFolder;
            if (author != config->defaultAuthor) mask |= ConfigChanges::DefaultAuthor;
            if (vendor != config->defaultVendor) mask |= ConfigChanges::DefaultVendor;
            if (confirm != config->confirmSavingChanges) mask |= ConfigChanges::ConfirmSavingChanges;
            // Compared with the same combined value that fillFromConfig displayed. If the
            // configuration holds both flags, the box was shown empty, and leaving it empty is no
            // change.
            if (withoutConfirm != (config->saveChangesWithoutConfirm && !config->confirmSavingChanges))
                mask |= ConfigChanges::SaveChangesWithoutConfirm;
            if (noInit != (config->applyInitToCurrent != 0)) mask |= ConfigChanges::ApplyInitToCurrent;
            if (convert != (config->convertLegacyOnImport != 0)) mask |= ConfigChanges::ConvertLegacyOnImport;
            // One difference is enough to write all seven settings. A stored pair of both flags
            // true is thereby reduced to confirm alone, even when something else was edited.
            if (mask != 0) {
                config->defaultAuthor = author;
                config->defaultVendor = vendor;
                config->workspaceDir = chosenFolder;
                config->confirmSavingChanges = confirm;
                config->saveChangesWithoutConfirm = withoutConfirm;
                config->applyInitToCurrent = noInit ? 1 : 0;
                config->convertLegacyOnImport = convert ? 1 : 0;
            }
        }
        // Ok without any difference neither touches the file nor sends an event.
        if (mask != 0) {
            if (!config->save()) {
                // The settings hold for this session; the user learns that the file kept the old ones.
                ShowMessageOkDialogEvent failed("The preferences could not be saved. " + config->lastError);
                publish(failed);
            }
            // Sent even after a failed save, because the values in memory have changed and
            // listeners must follow them.
            ConfigChangedEvent changed(mask);
            publish(changed);
        }
    }
    dialogId = 0;
}

void ConfigDialog::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    switch (control->getTag()) {
        case kConfirmSaving:
        case kSaveWithoutConfirm: {
            // The two answers to a modified preset exclude each other.
            if (control->getValue() < control->getMax()) break;
            // Reached when a box has just been ticked. Unticking leaves the other box alone, so
            // both may be off.
            CCheckBox* other = getCheckBox(control->getTag() == kConfirmSaving ? kSaveWithoutConfirm : kConfirmSaving);
            other->setValue(0.f);
            other->invalid();
            break;
        }
        case kBrowse:
            // Button reports with value 0 are ignored here and below, so that one press acts once.
            if (control->getValue() > 0.f) chooseFolder();
            break;
        case kCancel:
            if (control->getValue() > 0.f) finish(false);
            break;
        case kOk:
            if (control->getValue() > 0.f) finish(true);
            break;
        default:
            break;  // the fields and the other boxes are read on Ok
    }
}

