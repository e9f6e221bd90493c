/*
 * Builds and runs a modal form for preset details. The constructor creates the controls once and
 * leaves the form hidden; process fills them from the begin event and shows it, and close gathers
 * the values or cancels, then publishes the answer. Controls are found by tag through two maps,
 * and the same tags route clicks in valueChanged. The icon lives twice, as the bitmap on screen
 * and as the Base64 text in iconText that is sent with the answer, so code that changes one must
 * change the other.
 */
#include "browser/EditPresetInfoSectionDialog.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "editor/FileOps.h"
#include "editor/controls/CBitmapView.h"
#include "library/BrowserText.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/Base64.h"
#include "storage/PresetFile.h"

namespace {

// The last component is alpha: 0xC0 is 192 of 255, so the editor still shows dimly behind the
// panel.
constexpr CColor kOverlay{0x20, 0x20, 0x20, 0xC0};
constexpr CColor kPanelColour{0x3C, 0x44, 0x50, 0xF5};
constexpr CColor kTitleBack{0x1C, 0x22, 0x2C, 0xF5};
constexpr CColor kTextColour{0xCE, 0xDD, 0xE9, 0xFF};
constexpr CColor kFieldFrame{0x24, 0x2A, 0x34, 0xFF};
constexpr int32_t kButtonBitmap = 905;
constexpr int32_t kDefaultIconBitmap = 910;

// Whole numbers as the message shows them (truncated).
std::string whole(double value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

}  // namespace

// Positions matter: entry 0 stands for no tag and entry 1 becomes the separator, so real
// categories start at 2. The titles are also the tag texts sent with the answer and matched on
// opening, so renaming one stops presets that carry the old text from matching.
const char* const EditPresetInfoSectionDialog::kCategories[kCategoryCount] = {
    "<empty>", "-",    "Arpeggio", "Bass", "Lead",    "Synth", "Keys", "Pluck", "Chord", "Pad",  "Atmosphere",
    "Drum",    "FX",   "Sequenced", "Complex", "Wobble", "Sub", "Warm", "Soft",  "Bright", "Hard", "Dark",
};

EditPresetInfoSectionDialog::EditPresetInfoSectionDialog(EffectBase* effect, int32_t sectionId, const CRect& rect,
                                                         CFrame* frame, CBitmap* background)
    : Section(effect, sectionId, -1, rect, frame, background) {
    holdPointerWhileShown();
    setBackgroundColor(kOverlay);
    setTransparency(false);
    const int32_t index = getScaleIndex();
    // Scale index 2 gives 18 points, 3 gives 24 and every other index 12. The dialog keeps the
    // reference from new until its destructor.
    font = new CFontDesc("Arial", index == 2 ? 18 : index == 3 ? 24 : 12);
    // The rectangles are written for the unscaled layout, here a panel 642 wide and 382 high.
    // Those of the controls inside count from the panel's corner.
    panel = new CViewContainer(scaled(CRect(140, 60, 782, 442)));
    panel->setBackgroundColor(kPanelColour);

    titleLabel = addTextLabel(CRect(1, 1, 641, 24), "", kCenterText, kNoFrame, panel);
    titleLabel->setFont(font);
    titleLabel->setBackColor(kTitleBack);
    titleLabel->setFontColor(kTextColour);

    addLabelledTextEdit("Bank", CRect(10, 50, 55, 68), CRect(60, 50, 300, 68), kBank, 24);
    addLabelledTextEdit("Author", CRect(10, 70, 55, 88), CRect(60, 70, 300, 88), kAuthor, 24);
    addLabelledTextEdit("Vendor", CRect(10, 90, 55, 108), CRect(60, 90, 300, 108), kVendor, 24);
    addLabelledTextEdit("Notes", CRect(300, 175, 340, 195), CRect(300, 195, 620, 259), kNotes, kMaxNotesCharacters);
    // The notes' box is three lines high: they wrap there, whole lines only.
    fields[kNotes]->setStyle(fields[kNotes]->getStyle() | kWordWrapStyle);
    addLabelledCategoryMenu("Tag 1", CRect(330, 50, 370, 68), CRect(380, 50, 620, 68), kTag1);
    addLabelledCategoryMenu("Tag 2", CRect(330, 70, 370, 88), CRect(380, 70, 620, 88), kTag2);
    addLabelledCategoryMenu("Tag 3", CRect(330, 90, 370, 108), CRect(380, 90, 620, 108), kTag3);
    addLabelledTextEdit("Tag 4", CRect(330, 110, 370, 128), CRect(380, 110, 620, 128), kTag4, 12);
    addLabelledTextEdit("Tag 5", CRect(330, 130, 370, 148), CRect(380, 130, 620, 148), kTag5, 12);

    iconView = new CBitmapView(scaled(CRect(60, 180, 160, 280)));
    panel->addView(iconView);
    addKickButtonExt(kButtonBitmap, 380, 350, kOk, CPoint(1006, 0), 64, panel);
    addKickButtonExt(kButtonBitmap, 560, 350, kCancel, CPoint(671, 0), 64, panel);
    addKickButtonExt(kButtonBitmap, 60, 290, kImportIcon, CPoint(1140, 0), 99, panel);
    addKickButtonExt(kButtonBitmap, 60, 314, kRemoveIcon, CPoint(1241, 0), 99, panel);
    addView(panel);

    defaultIcon = getBitmap(kDefaultIconBitmap);
    // Keeps the default icon alive for the dialog's whole life, since showIcon may return to it at
    // any time. It has to be fetched before the showIcon call below, which would otherwise find
    // none.
    if (defaultIcon) defaultIcon->remember();
    showIcon(nullptr);
    setVisible(false);
    if (EventBus* bus = getEventBus()) {
        bus->subscribe(EventIds::BeginEditPresetInfo, this);
        bus->subscribe(EventIds::MessageDialogCloseResult, this);
    }
}

// Unsubscribing comes first, so the bus no longer holds this dialog while its resources are
// released.
EditPresetInfoSectionDialog::~EditPresetInfoSectionDialog() {
    if (EventBus* bus = getEventBus()) bus->unsubscribeAll(this);
    if (defaultIcon) defaultIcon->forget();
    if (font) font->forget();
}

CTextEdit* EditPresetInfoSectionDialog::getField(int32_t tag) const {
    auto it = fields.find(tag);
    return it == fields.end() ? nullptr : it->second;
}

COptionMenu* EditPresetInfoSectionDialog::getMenu(int32_t tag) const {
    auto it = menus.find(tag);
    return it == menus.end() ? nullptr : it->second;
}

// Labels are given the panel as parent when created, while the edit field is added to it by hand
// below. A maxChars of 0 or less sets no length limit.
void EditPresetInfoSectionDialog::addLabelledTextEdit(const char* label, const CRect& labelRect, const CRect& fieldRect,
                                                      int32_t tag, int32_t maxChars) {
    CTextLabel* text = addTextLabel(labelRect, label, kLeftText, kNoFrame, panel);
    text->setFont(font);
    text->setFontColor(kTextColour);
    text->setBackColor(kPanelColour);
    CTextEdit* field = addTextEdit(fieldRect.left, fieldRect.top, fieldRect.getWidth(), fieldRect.getHeight(), tag, false);
    field->setFont(font);
    field->setFontColor(kTextColour);
    field->setBackColor(kTitleBack);
    field->setFrameColor(kFieldFrame);
    field->setFrameWidth(1);
    field->setTextInset(CPoint(3 * scale, 1 * scale));
    if (maxChars > 0) field->setMaxLength(maxChars);
    panel->addView(field);
    // Registering the field here is what lets process and close use getField without a null check:
    // every tag they ask for is added in the constructor.
    fields[tag] = field;
}

// The menu reports to this dialog under its tag, which is how valueChanged recognises it. It
// starts on entry 0, meaning no tag.
void EditPresetInfoSectionDialog::addLabelledCategoryMenu(const char* label, const CRect& labelRect,
                                                          const CRect& menuRect, int32_t tag) {
    CTextLabel* text = addTextLabel(labelRect, label, kLeftText, kNoFrame, panel);
    text->setFont(font);
    text->setFontColor(kTextColour);
    text->setBackColor(kPanelColour);
    auto* menu = new COptionMenu(scaled(menuRect), this, tag, nullptr, nullptr, 0);
    for (const char* entry : kCategories) {
        if (std::string(entry) == "-")
            menu->addSeparator();
        else
            menu->addEntry(entry);
    }
    menu->setFont(font);
    menu->setFontColor(kTextColour);
    menu->setBackColor(kTitleBack);
    menu->setFrameColor(kFieldFrame);
    menu->setHoriAlign(kLeftText);
    menu->setTextInset(CPoint(3 * scale, 0));
    menu->setCurrent(0);
    panel->addView(menu);
    menus[tag] = menu;
}

void EditPresetInfoSectionDialog::showIcon(CBitmap* image) {
    if (!image) {
        image = defaultIcon;
        // The code below drops one reference whichever image is shown. The default icon therefore
        // gets an extra one first; without it, each call with null would use up the reference the
        // dialog holds.
        if (image) image->remember();
    }
    iconView->setBackground(image);
    if (image) image->forget();
    iconView->invalid();
}

void EditPresetInfoSectionDialog::error(const std::string& text) {
    ShowMessageOkDialogEvent box("Error: " + text);
    if (EventBus* bus = getEventBus()) bus->publish(&box);
}

void EditPresetInfoSectionDialog::process(IEvent* event) {
    if (!event) return;
    if (event->getType() == EventIds::MessageDialogCloseResult) {
        auto* answer = static_cast<MessageDialogCloseResultEvent*>(event);
        // Answers to other message boxes arrive here too, so the dialog id has to match. A Yes
        // clears the icon only within the dialog; it is sent on with OK, and Cancel discards the
        // change.
        if (answer->dialogId == kRemoveIconQuestion && answer->result == DialogResults::Yes) {
            iconText.clear();
            showIcon(nullptr);
        }
        return;
    }
    if (event->getType() != EventIds::BeginEditPresetInfo) return;
    auto* begin = static_cast<BeginEditPresetInfoEvent*>(event);
    several = begin->severalPresets;
    const PresetMetadata empty;
    // With several presets, or no metadata in the event, the form opens blank instead of showing
    // one preset's values.
    const PresetMetadata& source = several || !begin->getParam() ? empty : *begin->getParam();
    getField(kAuthor)->setText(source.author);
    getField(kVendor)->setText(source.vendor);
    getField(kBank)->setText(source.bank);
    getField(kNotes)->setText(replaceLineSeparators(source.notes));
    presetName = source.name;
    iconText = source.icon;

    CBitmap* image = nullptr;
    if (!iconText.empty())
        if (std::optional<std::string> bytes = kit::base64Decode(iconText)) {
            image = CBitmap::fromPngData(bytes->data(), bytes->size());
            // A failed decode still returns a bitmap object, so it has to be released before the
            // pointer is cleared.
            if (!image->isLoaded()) {
                image->forget();
                image = nullptr;
            }
        }
    if (!image) iconText.clear();  // an icon that does not decode is dropped
    showIcon(image);

    // The dialog is reused, so the menus and typed tags are reset first. Otherwise a preset with
    // fewer tags would show those of the one edited before.
    for (int32_t tag : {kTag1, kTag2, kTag3}) {
        getMenu(tag)->setCurrent(0);
        checkMenuEntry(getMenu(tag), 0);
    }
    getField(kTag4)->setText(std::string());
    getField(kTag5)->setText(std::string());
    // Tags are placed by position: the first three go to the menus, the fourth and fifth to the
    // text fields, and further ones are ignored. For "Bass", "", "Warm", "Growl", menu 1 moves to
    // entry 3, menu 2 matches nothing and stays on 0, menu 3 moves to entry 17, and Tag 4 shows
    // "Growl".
    for (std::size_t i = 0; i < source.tags.size() && i < 5; ++i) {
        const std::string& tag = source.tags[i];
        if (i < 3) {
            COptionMenu* menu = getMenu(kTag1 + int32_t(i));
            for (int32_t entry = 2; entry < menu->getNbEntries(); ++entry)
                if (menu->getEntry(entry)->getTitle() == tag) {
                    menu->setCurrent(entry);
                    checkMenuEntry(menu, entry);
                    break;
                }
        } else {
            getField(i == 3 ? kTag4 : kTag5)->setText(tag);
        }
    }
    title = several ? std::string("Only filed elements will be updated for selected presets")
                    : "Edit preset \"" + presetName + "\" details";
    titleLabel->setText(title);

    ModalDialogOpenedEvent opened(kDialogId);
    if (EventBus* bus = getEventBus()) bus->publish(&opened);
    setVisible(true);
    // Watching for Escape starts with each opening and is ended by close.
    escape.watch(getFrame());
    invalid();
}

// Ends the dialog for OK, Cancel and Escape alike. The order differs: on OK the dialog is hidden
// and reported closed before the result goes out, while on Cancel the empty result goes first.
void EditPresetInfoSectionDialog::close(bool accepted) {
    escape.stop();
    EventBus* bus = getEventBus();
    PresetMetadata metadata;
    if (accepted) {
        metadata.author = getField(kAuthor)->getText();
        metadata.vendor = getField(kVendor)->getText();
        metadata.bank = getField(kBank)->getText();
        metadata.notes = replaceLineSeparators(getField(kNotes)->getText());
        for (int32_t tag : {kTag1, kTag2, kTag3}) {
            COptionMenu* menu = getMenu(tag);
            CMenuItem* current = menu->getCurrent();
            // Entry 0 is stored as an empty string, not as its title. All five tags are pushed
            // even when empty, because process reads them back by position: only "Pad" in Tag 2
            // gives "", "Pad", "", "", "".
            metadata.tags.push_back(menu->getCurrentIndex(false) >= 1 && current ? current->getTitle() : std::string());
        }
        metadata.tags.push_back(getField(kTag4)->getText());
        metadata.tags.push_back(getField(kTag5)->getText());
        metadata.icon = iconText;
        // The name cannot be edited here; it is handed back as it came in.
        metadata.name = presetName;
        setVisible(false);
        ModalDialogClosedEvent closed(kDialogId);
        if (bus) bus->publish(&closed);
        // The event points at the local metadata, which ends with this call, so a receiver that
        // needs it later has to copy it.
        EndEditPresetInfoEvent end(&metadata, true, several);
        if (bus) bus->publish(&end);
    } else {
        EndEditPresetInfoEvent end(nullptr, false, several);
        if (bus) bus->publish(&end);
        setVisible(false);
        ModalDialogClosedEvent closed(kDialogId);
        if (bus) bus->publish(&closed);
    }
    if (CFrame* frame = getFrame()) frame->invalid();
}

// The checks run from cheap to costly: opening, file size, decoding, then image size. The shown
// icon and iconText change only after all of them pass, so a refused file leaves the earlier icon
// in place.
bool EditPresetInfoSectionDialog::importIconFile(const std::string& path) {
    // The cause in the system's words: a file gone since it was picked is no matter of permission.
    const char* const undetected = "Failed to detect file attributes.\n";
    if (const std::string cause = fileOpeningFailure(path); !cause.empty()) {
        error(undetected + cause + ".");
        return false;
    }
    std::error_code ec;
    // The overload with an error code reports a failure through ec instead of throwing.
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec) {
        error(undetected + ec.message() + ".");
        return false;
    }
    // The limit itself is allowed: 32768 bytes pass and 32769 are refused.
    if (size > kMaxIconBytes) {
        error("File is too large. \nMaximum file size: 32 Kb      Maximum image size: 200x200 px \nFile format: PNG  ");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The buffer caps the read at the limit even if the file has grown since its size was taken,
    // and the resize then cuts it to the bytes really read.
    std::string bytes(kMaxIconBytes, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    CBitmap* image = CBitmap::fromPngData(bytes.data(), bytes.size());
    if (!image->isLoaded()) {
        image->forget();
        error("Image is not recognized as valid png image");
        return false;
    }
    // Width and height are checked separately: 200x200 passes, 201x10 is refused.
    if (image->getWidth() > kMaxIconPixels || image->getHeight() > kMaxIconPixels) {
        error("Image size is incorrect: " + whole(image->getWidth()) + "x" + whole(image->getHeight()) +
              ") px \n    Maximum image size: 200x200 px");
        image->forget();
        return false;
    }
    // showIcon takes over the reference, so image is not released here, unlike on the refusal
    // paths above.
    showIcon(image);
    // The file's own bytes are encoded, not the decoded picture, so process can later decode them
    // as PNG again.
    iconText = kit::base64Encode(bytes);
    invalid();
    return true;
}

void EditPresetInfoSectionDialog::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    // Menus are handled before the value test below, so a choice is processed whatever value the
    // control reports. The range test relies on the three menu tags being consecutive, 8 to 10.
    if (tag >= kTag1 && tag <= kTag3) {
        auto* menu = static_cast<COptionMenu*>(control);
        checkMenuEntry(menu, menu->getCurrentIndex());
        return;
    }
    // Buttons act only on a positive value, so one that falls back to zero does not trigger its
    // action again.
    if (control->getValue() <= 0.f) return;
    switch (tag) {
    case kOk:
        close(true);
        break;
    case kCancel:
        close(false);
        break;
    case kRemoveIcon: {
        const std::string text = "Do you really want to remove preset icon?";
        // This only asks; the icon is removed in process, when an answer with the same question id
        // arrives.
        ShowMessageYesNoDialogEvent question(&text, DialogButtons::YesNoSet, kRemoveIconQuestion, std::string());
        if (EventBus* bus = getEventBus()) bus->publish(&question);
        break;
    }
    case kImportIcon: {
        if (!FileOps::desktopDialogsAvailable(getFrame())) break;
        CNewFileSelector* selector = CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile);
        if (!selector) break;
        selector->setTitle("Select icon image");
        selector->addFileExtension({"PNG image", "png"});
        std::string path;
        // The path is copied out before the selector is released. It stays empty when the user
        // cancels, and nothing is imported then.
        if (FileOps::runSelector(selector, getFrame()) && selector->getNumSelectedFiles() > 0) path = selector->getSelectedFile(0);
        selector->forget();
        if (!path.empty()) importIconFile(path);
        break;
    }
    default:
        break;
    }
}
