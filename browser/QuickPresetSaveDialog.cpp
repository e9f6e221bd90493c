/*
 * Runs the panel that saves the working preset under a chosen name with notes. Opening it through
 * refreshTarget finds the preset's own folder and, from that, the folder to save into; both stay
 * in members that the name check and the save rely on. Edits of the name are checked against the
 * target folder and switch SAVE on or off together with the message. A save changes the working
 * preset, adds an index row if one is needed, writes the file and then commits, undoing the
 * earlier steps when a later one fails. Only a complete save or CANCEL closes the panel from its
 * buttons.
 */
#include "browser/QuickPresetSaveDialog.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Config.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "library/BrowserActions.h"
#include "library/BrowserFolder.h"
#include "library/BrowserPaths.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPanel.h"
#include "library/BrowserText.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "storage/StorageText.h"

namespace {

// Opaque: the panel opens over the browser, which must not show through it.
constexpr CColor kPanelColour{28, 32, 38, 255};
constexpr CColor kTextColour{206, 221, 233, 255};
constexpr CColor kFieldColour{0, 0, 0, 255};
constexpr CColor kFieldFrame{70, 80, 94, 255};
constexpr CColor kMessageColour{255, 128, 128, 255};
constexpr int32_t kBrowserSection = 34;

}  // namespace

QuickPresetSaveDialog::QuickPresetSaveDialog(EffectBase* effect, const CRect& rect, CFrame* frame)
    : Section(effect, -1, -1, rect, frame, nullptr) {
    holdPointerWhileShown();
    setBackgroundColor(kPanelColour);
    setTransparency(false);
    const int32_t index = getScaleIndex();
    // Text is 18 points at scale index 2, 24 at index 3 and 12 otherwise. The font must exist
    // before the style helpers below run, as they hand it to every label and field.
    font = new CFontDesc("Arial", index == 2 ? 18 : index == 3 ? 24 : 12);

    auto styleLabel = [this](CTextLabel* label, const CColor& colour) {
        label->setTransparency(true);
        label->setFont(font);
        label->setFontColor(colour);
    };
    // Also adds the field to the panel, so each field goes through here exactly once. Insets are
    // given unscaled: 3 by 2 becomes 4.5 by 3 at a scale of 1.5.
    auto styleField = [this](CTextEdit* field, CCoord insetX, CCoord insetY) {
        field->setFont(font);
        field->setBackColor(kFieldColour);
        field->setFontColor(kTextColour);
        field->setFrameColor(kFieldFrame);
        field->setTextInset(CPoint(insetX * scale, insetY * scale));
        field->setFrameWidth(1);
        addView(field);
    };
    styleLabel(addTextLabel(CRect(10, 16, 100, 30), "Preset Name", kLeftText, kNoFrame), kTextColour);
    nameField = addTextEdit(10, 35, 310, 24, kNameField, false);
    nameField->setMaxLength(24);
    // Reports the text on each keystroke, so checkName runs while the user is still typing.
    nameField->setImmediateTextChange(true);
    styleField(nameField, 3, 2);
    notesLabel = addTextLabel(CRect(10, 80, 100, 104), "Notes", kLeftText, kNoFrame);
    styleLabel(notesLabel, kTextColour);
    notesField = addTextEdit(10, 104, 310, 52, kNotesField, true);
    notesField->setStyle(notesField->getStyle() | kWordWrapStyle);  // three lines high: the notes wrap there
    notesField->setMaxLength(kMaxNotesCharacters);
    styleField(notesField, 2, 2);
    // Two lines between the notes field and the buttons: a refusal and what became of the file, each
    // read whole above SAVE and CANCEL, never under them.
    messageLabel = addTextLabel(CRect(10, 157, 328, 189), "", kLeftText, kNoFrame);
    styleLabel(messageLabel, kMessageColour);
    saveButton = addKickButtonExt(kButtonBitmap, 9, 190, kSaveButton, CPoint(kSaveSourceX, 0), kButtonWidth);
    cancelButton = addKickButtonExt(kButtonBitmap, 255, 190, kCancelButton, CPoint(kCancelSourceX, 0), kButtonWidth);
    setVisible(false);
}

QuickPresetSaveDialog::~QuickPresetSaveDialog() {
    // Gives back the reference the constructor obtained by creating the font.
    if (font) font->forget();
}

QuickSavePanel* QuickPresetSaveDialog::make(EffectBase* effect, const CRect& rect, CFrame* frame) {
    return new QuickPresetSaveDialog(effect, rect, frame);
}

void QuickPresetSaveDialog::setNotesVisibleFlag(bool visible) {
    notesField->setVisible(visible);
    notesLabel->setVisible(visible);
}

void QuickPresetSaveDialog::setPresetName(const std::string& name) {
    // Kept beside the field because the typed text is later compared with it: checkName accepts
    // the preset's own name in its own folder, and save uses it to detect a rename.
    proposedName = name;
    nameField->setText(name);
}

void QuickPresetSaveDialog::setNotes(const std::string& notes) {
    openingNotes = notes;
    notesField->setText(notes);
}

// Type 1 marks a bank; resolveTargetFolder makes the same type test and saves into the bank's
// parent folder.
bool QuickPresetSaveDialog::isPresetInBank() const { return presetFolder.id >= 0 && presetFolder.type == 1; }

// Message and SAVE go together: any text disables the button and an empty one enables it. Code
// that must report something while leaving SAVE usable has to set the label directly.
void QuickPresetSaveDialog::showMessage(const std::string& text) {
    messageLabel->setText(text);
    messageLabel->invalid();
    setSaveEnabled(text.empty());
}

void QuickPresetSaveDialog::setSaveEnabled(bool enabled) {
    if (!saveButton) return;
    saveButton->setMouseEnabled(enabled);
    saveButton->setAlphaValue(enabled ? 1.f : 0.5f);
    saveButton->invalid();
}

// Can be called again while the panel is open: the modal view is then left alone and only the
// target and message are worked out afresh.
void QuickPresetSaveDialog::refreshTarget() {
    if (CFrame* frame = getFrame(); frame && !open) {
        remember();  // the frame releases this reference when the panel leaves it
        inFrame = frame->setModalView(this);
        // The frame did not take the panel, so the reference added for it is dropped here. The
        // panel is still shown.
        if (!inFrame) forget();
    }
    open = true;
    setVisible(true);
    escape.watch(getFrame());
    showMessage(std::string());

    // Cleared first so that a failed lookup cannot leave the folder of an earlier preset behind.
    // While targetFolderId is -1, checkName does nothing.
    presetFolder = FolderItem();
    targetFolderId = -1;
    MetadataStorage* storage = getMetadataStorage();
    Bank* bank = getBank();
    Preset* preset = bank ? bank->getWorkingPreset(-1) : nullptr;
    StorageResult result = storage && preset ? storage->getFolderOfPreset(preset->getDatabaseId(), presetFolder)
                                             : makeStorageResult(14);
    if (result.isError()) {
        presetFolder = FolderItem();
        showMessage(result.message);
        // Needed in addition to showMessage, which would enable SAVE if the result carried an
        // empty message.
        setSaveEnabled(false);
    } else {
        targetFolderId = resolveTargetFolder();
        bool exists = false;
        // The preset's own folder is left out because its own row would be found there. For a
        // preset "Lead" in bank 12 whose parent is folder 7, the target is 7, and a "Lead" already
        // in 7 brings up the message at once.
        if (targetFolderId >= 0 && targetFolderId != presetFolder.id &&
            !storage->presetNameExists(targetFolderId, preset->getName(), exists).isError() && exists)
            showMessage(std::string("Preset '") + preset->getName() + "' is already exists in target folder");
    }
    if (CFrame* frame = getFrame()) frame->invalid();
}

// Chooses where a save goes. An ordinary folder 7 is its own target, a bank 12 inside folder 7
// gives 7, and a factory folder or an unknown one gives the first root the storage lists. On
// failure it shows the message itself, so callers need only look at the id.
int32_t QuickPresetSaveDialog::resolveTargetFolder() {
    MetadataStorage* storage = getMetadataStorage();
    int32_t id = presetFolder.id;
    if (!storage) return id;
    if (id < 0 || presetFolder.isFactory) {
        std::vector<FolderItem> roots;
        // Without the workspace's root (another instance holds the index) there is no folder to save into:
        // the factory folder or none would be taken for it.
        if (const StorageResult listed = storage->getChildFolders(roots, false, -1); listed.isError()) {
            showMessage(listed.message);
            return -1;
        }
        if (!roots.empty()) id = roots.front().id;
        return id;
    }
    if (presetFolder.type == 1) {
        FolderItem bankRow;
        StorageResult result = storage->getFolderById(presetFolder.id, bankRow);
        if (result.isError()) {
            showMessage(result.message);
            return presetFolder.id;
        }
        return bankRow.parentId;
    }
    return id;
}

void QuickPresetSaveDialog::checkName() {
    // Without a target the reason is already on display; returning here keeps typing from clearing
    // it and enabling SAVE.
    if (targetFolderId == -1) return;
    const std::string name = nameField->getText();
    std::string error;
    // The form is tested first, so a malformed name never reaches the index.
    if (!checkPresetNameForm(name, error)) {
        showMessage(error);
        return;
    }
    bool exists = false;
    StorageResult result = getMetadataStorage()->presetNameExists(targetFolderId, name, exists);
    if (result.isError()) {
        showMessage(result.message);
        return;
    }
    // An existing name is fine only when it is the preset's own, which means overwriting it. With
    // "Lead" opened from folder 7 and 7 as target, "Lead" passes, while another preset's name
    // "Bass" is refused.
    if (!exists || (targetFolderId == presetFolder.id && name == proposedName))
        showMessage(std::string());
    else
        showMessage("Preset '" + name + "' is already exists in target folder");
}

// Hands a worker to the first taker: the enqueueWorker hook if set, then the browser panel. With
// neither, the work is done at once.
void QuickPresetSaveDialog::enqueue(IdleWorkerBase* worker) {
    if (enqueueWorker) {
        enqueueWorker(worker);
        return;
    }
    if (auto* panel = dynamic_cast<BrowserPanel*>(getSection(kBrowserSection))) {
        panel->enqueueIdleWorker(worker);
        return;
    }
    // Follows getNext so that chained workers run too, in order, before the head is released.
    for (IdleWorkerBase* w = worker; w; w = w->getNext()) w->run();
    worker->forget();
}

// Each early return leaves the panel open with the typed text still in its fields. The order
// matters: folder check, row, file, commit, and only then the model and the events.
void QuickPresetSaveDialog::save() {
    Bank* bank = getBank();
    MetadataStorage* storage = getMetadataStorage();
    PresetManagerModel* model = getPresetManagerModel();
    Config* config = getConfig();
    EventBus* bus = getEventBus();
    if (!bank || !storage || !model || !config) return;
    const std::string name = nameField->getText();
    std::string error;
    if (!checkPresetNameForm(name, error)) {
        showMessage(error);
        return;
    }
    // Case is ignored, so "LEAD" typed over "Lead" does not count as a new name.
    const bool nameChanged = lowerAscii(name) != lowerAscii(proposedName);
    // Comes before the copy is taken, so going back to that copy undoes name, notes and path but
    // not what this call stored.
    bank->storeParametersToCurrent();
    Preset* preset = bank->getWorkingPreset(-1);
    // A refused save leaves the working preset as it was: a name and path kept from it would be where
    // a later save writes, a file the index has no row for.
    const Preset before(*preset);
    preset->setNotes(notesField->getText());
    preset->setName(name.c_str());
    const BrowserFolder folder = BrowserFolder::fromFolderItem(presetFolder, false);
    // The index row uses the same name plus ".zvp2", so "Lead" becomes Lead.zvp2 in both places.
    preset->setFilePath(normalizeSlashes(folder.folderPathInWorkspace(*config) + "/" + name + ".zvp2"));

    // Tested before the transaction begins, so a refusal here has only the preset to restore.
    if (const LibraryFolder opened(config->workspaceDir, folder.filesFolderInWorkspace(), LibraryFolder::kRefused); !opened.writable()) {
        *preset = before;
        // Two lines, as the panel's other failures: the panel stays, with the name typed, under them.
        showMessage(opened.refusal() + "\nThe preset was not saved.");
        return;
    }
    int32_t newId = -1;
    // Saving "Lead" back into its own folder 7 just rewrites the file. "Lead 2", or "Lead" taken
    // out of a bank into folder 7, needs a new row.
    const bool addRow = nameChanged || targetFolderId != presetFolder.id;
    if (addRow) {
        // Once the row is added, the transaction stays open across the file write: it ends in the
        // commit below, or in a rollback if the file cannot be written. Other users of the index
        // therefore do not see a row whose file is not there yet.
        StorageResult result = storage->beginExclusive(false);
        if (!result.isError()) result = storage->addPreset(targetFolderId, name, name + ".zvp2", preset->isFavorite() != 0, newId);
        if (result.isError()) {
            *preset = before;
            showMessage(result.isNameTaken() ? result.message : result.message + "\nThe preset was not saved.");
            return;
        }
    }
    std::error_code ec;
    // Must be read before the write, which creates the file. symlink_status does not follow links,
    // so even a link pointing nowhere counts as existing.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(preset->getFilePath(), ec));
    if (std::string why; !writeBrowserPresetFile(*preset, *bank, storage, &why)) {
        // Two lines, as the panel's other failures: the preset, then the write's cause and what became of the
        // file. The file's path, which the name field and the folder already give, would push the cause out
        // of its line.
        const std::string unwritten = "cannot write " + preset->getFilePath() + ": ";
        // Turns "cannot write /w/Lead.zvp2: disk full" into "disk full"; a cause with a different
        // beginning is shown unchanged.
        if (why.compare(0, unwritten.size(), unwritten) == 0) why.erase(0, unwritten.size());
        // Without a new row no transaction was begun, so there is nothing to roll back.
        if (addRow) storage->rollback();
        *preset = before;
        // The row is gone again; saving may be tried once more.
        messageLabel->setText("Failed to save preset '" + name + "'\n" + why + ". " +
                              (addRow ? std::string("The preset was not saved.")
                                      : std::string(kPresetFileNotWritten)));
        // The text was set on the label directly because showMessage would have disabled SAVE.
        messageLabel->invalid();
        return;
    }
    if (addRow) {
        // If this fails, the new file is removed only when it was not there before the save, so an
        // older file is not deleted. The removal comes before the preset is restored, since it
        // still needs the new path.
        const StorageResult committed = storage->commit();
        if (committed.isError()) {
            // The index did not take the row: the file written for it goes again, and the panel stays.
            const bool removed = !existed && std::filesystem::remove(preset->getFilePath(), ec) && !ec;
            *preset = before;
            if (removed) {
                showMessage(committed.message + "\nThe preset was not saved.");
            } else {
                showMessage(committed.message + "\nThe preset file stays in the workspace folder; a rescan adds it.");
            }
            return;
        }
    }
    model->presetModified = false;
    // No row was added, so the selection and folder counts stay as they are; listeners are told of
    // the reload and the highlight is refreshed.
    if (!addRow) {
        OnPresetReloadedEvent reloaded(preset, -1, 0, false);
        if (bus) bus->publish(&reloaded);
        enqueue(new HighlightLoadedPresetIdleWorker(bus));
    } else {
        // The row as it was added, not read back: another instance may hold the index by now, and a record
        // it refused would leave the loaded preset without its place.
        PresetRecord record;
        record.id = newId;
        record.name = name;
        record.fileName = name + ".zvp2";
        record.isFavorite = preset->isFavorite() != 0;
        record.bankIndex = -1;
        record.folderPath = folder.filesFolderInWorkspace();
        record.dirId = targetFolderId;
        // The loaded preset now belongs to the new row. The next refreshTarget looks its folder up
        // by this id, so keeping the old one would lead back to the former folder.
        preset->setDatabaseId(newId);
        preset->setLocationJson(record.toJson());
        preset->setSourceType(0);
        TableItem row;
        row.id = record.id;
        row.name = record.name;
        row.type = record.type;
        row.isSelected = true;
        row.isFavorite = record.isFavorite;
        row.isLoaded = true;
        row.dirId = model->selectedFolder.id;
        row.isFactory = record.isFactory;
        // Set before the event is published, so listeners that consult the model find the new
        // preset selected.
        model->selectedPreset = row;
        OnPresetReloadedEvent reloaded(preset, -1, 0, false);
        if (bus) bus->publish(&reloaded);
        auto* recount = new RebuildPresetCounterIdleWorker(&model->getWorkspace(), config, bus, -1);
        // Only the head of the chain is enqueued; the highlight follows the recount that the added
        // row calls for.
        recount->chain(new HighlightLoadedPresetIdleWorker(bus));
        enqueue(recount);
    }
    close();
}

// Also works on a panel that is not open: the modal view is then left untouched.
void QuickPresetSaveDialog::close() {
    escape.stop();
    if (open) {
        open = false;
        // Ends the modal state only if it is still this panel's, so a view that has since taken
        // over keeps it.
        if (CFrame* frame = getFrame(); inFrame && frame && frame->getModalView() == this) frame->setModalView(nullptr);
        inFrame = false;
    }
    setVisible(false);
    messageLabel->setText(std::string());
}

// Receives the changes of the fields and buttons. Edits of the notes fall through to the default,
// since they are not checked and are read only by save.
void QuickPresetSaveDialog::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    switch (control->getTag()) {
    case kNameField:
        checkName();
        break;
    case kSaveButton:
        // A kick button also reports its fall back to 0; acting on 1 alone makes one click one
        // save.
        if (control->getValue() == 1.f) save();
        break;
    case kCancelButton:
        if (control->getValue() == 1.f) close();
        break;
    default:
        break;
    }
}
