#pragma once
// The browser's changes that follow a question: each action is bound to the dialog id of its text entry
// or Yes/No box and runs when that dialog closes with Ok, Yes or Retry (Action). The validators check a
// name while it is typed, so that Ok is only enabled for a name the action can use. The panel makes one
// of each and keeps them for its life. Everything here runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DialogEvents.h"
#include "library/Action.h"

class BrowserPanel;

class GUIAction : public Action {
public:
    static constexpr int32_t kCreateFolderDialog = 12;
    static constexpr int32_t kRenameFolderDialog = 13;
    static constexpr int32_t kDeleteFolderDialog = 14;
    static constexpr int32_t kCreatePresetDialog = 17;
    static constexpr int32_t kDeletePresetsDialog = 18;
    static constexpr int32_t kRenamePresetDialog = 19;
    static constexpr int32_t kClearHistoryDialog = 20;

    // [GUI thread] Subscribes to the dialogs' close results on the panel's bus.
    GUIAction(BrowserPanel* panel, int32_t dialogId);
    ~GUIAction() override;
    void getErrorText(std::string& text) override { text = errorText; }

protected:
    // [GUI thread] For the name-entry actions: the texts of the request. A Retry's close result carries
    // none, so the texts of the request that failed are used again.
    void takeTexts(MessageDialogCloseResultEvent* answer);
    // Sets the error text from a failed storage result; always false.
    bool storageFailure(const struct StorageResult& result);
    // The same, followed by a line that says what became of the files.
    bool storageFailure(const struct StorageResult& result, const std::string& files);

    BrowserPanel* panel;
    std::string errorText;
    std::string initialText;
    std::string enteredText;
};

class CreateFolderAction : public GUIAction {
public:
    explicit CreateFolderAction(BrowserPanel* panel) : GUIAction(panel, kCreateFolderDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;
protected:
    bool takesTexts() const override { return true; }
};

class RenameFolderAction : public GUIAction {
public:
    explicit RenameFolderAction(BrowserPanel* panel) : GUIAction(panel, kRenameFolderDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;
protected:
    bool takesTexts() const override { return true; }
};

class DeleteFolderAction : public GUIAction {
public:
    explicit DeleteFolderAction(BrowserPanel* panel) : GUIAction(panel, kDeleteFolderDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;
};

// Saves the working preset under the entered name into the selected folder.
class PresetSaveAsActionBase : public GUIAction {
public:
    PresetSaveAsActionBase(BrowserPanel* panel, int32_t dialogId) : GUIAction(panel, dialogId) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;

protected:
    bool takesTexts() const override { return true; }

private:
    // The row saved by a request whose read-back failed: a Retry of the same request only reads again.
    int32_t savedId_ = -1;
    std::string savedName_;
};

class PresetCreateAction : public PresetSaveAsActionBase {
public:
    explicit PresetCreateAction(BrowserPanel* panel) : PresetSaveAsActionBase(panel, kCreatePresetDialog) {}
};

class DeletePresetsAction : public GUIAction {
public:
    explicit DeletePresetsAction(BrowserPanel* panel) : GUIAction(panel, kDeletePresetsDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;

private:
    // Says which presets kept their files and rows (no Trash took them), and the cause of the first; false.
    bool presetsKept(const std::vector<std::string>& names, const std::string& cause);

    // The presets (index ids) of the request whose Retry box is up: the Retry acts on them, whatever the
    // table shows by then (a reload after a partial delete selects the loaded preset).
    std::vector<int32_t> requestIds_;
};

class RenamePresetAction : public GUIAction {
public:
    explicit RenamePresetAction(BrowserPanel* panel) : GUIAction(panel, kRenamePresetDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;
protected:
    bool takesTexts() const override { return true; }
};

class ClearHistoryAction : public GUIAction {
public:
    explicit ClearHistoryAction(BrowserPanel* panel) : GUIAction(panel, kClearHistoryDialog) {}
    bool execute(MessageDialogCloseResultEvent* answer) override;
};

// [GUI thread] DELETE's box text for the presets (names in the order asked) that no trash took, with the
// first cause. One preset is named; of many, as many as shows(text) says the box shows whole (at least
// one), then how many more.
std::string keptPresetsText(const std::vector<std::string>& names, const std::string& cause,
                            const std::function<bool(const std::string&)>& shows);

// ---- name validators -------------------------------------------------------------------------------

class GUITextValidator : public ITextEditValidator {
public:
    explicit GUITextValidator(BrowserPanel* panel) : panel(panel) {}

protected:
    BrowserPanel* panel;
};

class CreateFolderValidator : public GUITextValidator {
public:
    using GUITextValidator::GUITextValidator;
    bool validate(const std::string& text, const std::string& reference, std::string& errorText, bool opening) override;

protected:
    // The folder rules with the sibling check under parentId.
    bool check(const std::string& text, int32_t parentId, std::string& errorText);
};

class RenameFolderValidator : public CreateFolderValidator {
public:
    using CreateFolderValidator::CreateFolderValidator;
    bool validate(const std::string& text, const std::string& reference, std::string& errorText, bool opening) override;
};

class CreatePresetValidator : public GUITextValidator {
public:
    static constexpr std::size_t kMaxNameBytes = 24;
    using GUITextValidator::GUITextValidator;
    bool validate(const std::string& text, const std::string& reference, std::string& errorText, bool opening) override;
};

class RenamePresetValidator : public CreatePresetValidator {
public:
    using CreatePresetValidator::CreatePresetValidator;
    bool validate(const std::string& text, const std::string& reference, std::string& errorText, bool opening) override;
};

// [GUI thread] The preset-name rules shared with the quick save panel: empty, separators, length. True
// when the name passes them; errorText says which failed.
bool checkPresetNameForm(const std::string& name, std::string& errorText);
