// The browser's actions and name validators over a real workspace: what they change on disk and in
// workspace.db, what they refuse, and that a failed step is reported and can be retried.
#include <gtest/gtest.h>

#include <filesystem>

#include "BrowserOperationsRig.h"
#include "library/BrowserActions.h"
#include "storage/Preset.h"
#include "support/TestMounts.h"

using zelvo::test::PanelRig;
using zelvo::test::readFile;
using zelvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

class BrowserActionsTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Leads/Saw.zvp2", "Jane");
        writePreset("Leads/Deep/Sub.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        open();
    }
};

TEST_F(BrowserActionsTest, ValidatorsCheckNamesInOrder) {
    selectFolder("Leads");
    CreateFolderValidator createFolder(this);
    RenameFolderValidator renameFolder(this);
    CreatePresetValidator createPreset(this);
    RenamePresetValidator renamePreset(this);
    struct Case {
        ITextEditValidator* validator;
        std::string text, reference;
        bool opening, ok;
        std::string error;
    } cases[] = {
        {&createFolder, "", "", false, false, "New folder name should contain at least 1 character"},
        {&createFolder, "a/b", "", false, false, "Folder name contains invalid character"},
        {&createFolder, "a\\b", "", false, false, "Folder name contains invalid character"},
        {&createFolder, "..", "", false, false, "Folder name contains invalid character"},
        {&createFolder, ".", "", false, false, "Folder name contains invalid character"},
        {&createFolder, "deep", "", true, false, "Folder 'deep' is already exists"},  // case ignored, opening too
        {&createFolder, "What?*:", "", false, true, ""},
        {&createFolder, "...", "", false, true, ""},
        // Renaming "Leads": its siblings are the workspace's top folders.
        {&renameFolder, "anything/", "Leads", true, true, ""},
        {&renameFolder, "Leads", "Leads", false, true, ""},
        {&renameFolder, "leads", "Leads", false, false, "Folder 'leads' is already exists"},
        {&renameFolder, "PADS", "Leads", false, false, "Folder 'PADS' is already exists"},
        {&renameFolder, "..", "Leads", false, false, "Folder name contains invalid character"},
        {&renameFolder, "Basses", "Leads", false, true, ""},
        {&createPreset, "", "", false, false, "Preset name should contain at least 1 character"},
        {&createPreset, "x/y", "", false, false, "Preset name contains invalid character"},
        {&createPreset, std::string(24, 'a'), "", false, true, ""},
        {&createPreset, std::string(25, 'a'), "", false, false, "Preset name is too long"},
        {&createPreset, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", false, true, ""},
        {&createPreset, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", false, false, "Preset name is too long"},
        {&createPreset, "LEAD", "", true, false, "Preset 'LEAD' is already exists"},
        {&renamePreset, "LEAD", "Lead", false, false, "Preset 'LEAD' is already exists"},
        {&renamePreset, "Lead", "Lead", false, true, ""},
        {&renamePreset, "", "Lead", true, true, ""},
        {&renamePreset, "Lead 2", "Lead", false, true, ""},
    };
    for (const Case& c : cases) {
        std::string error = "stale";
        EXPECT_EQ(c.validator->validate(c.text, c.reference, error, c.opening), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(BrowserActionsTest, FolderCreateRenameDeleteOnDiskAndInIndex) {
    selectFolder("Leads");
    answerText(GUIAction::kCreateFolderDialog, "New Folder", "Plucks");
    EXPECT_TRUE(fs::is_directory(workspace / "Leads/Plucks"));
    EXPECT_GE(folderId("Leads/Plucks"), 0);
    EXPECT_EQ(selectedKey, ":w:Leads/Plucks");
    EXPECT_EQ(expandedKeys, std::vector<std::string>{":w:Leads"});

    selectFolder("Leads/Plucks");
    answerText(GUIAction::kRenameFolderDialog, "Plucks", "Bells");
    EXPECT_FALSE(fs::exists(workspace / "Leads/Plucks"));
    EXPECT_TRUE(fs::is_directory(workspace / "Leads/Bells"));
    EXPECT_EQ(folderId("Leads/Plucks"), -1);
    EXPECT_GE(folderId("Leads/Bells"), 0);

    // A subfolder moves with its parent, in the index too.
    selectFolder("Leads");
    answerText(GUIAction::kRenameFolderDialog, "Leads", "Solo");
    EXPECT_TRUE(fs::exists(workspace / "Solo/Deep/Sub.zvp2"));
    EXPECT_GE(folderId("Solo/Deep"), 0);

    selectFolder("Solo");
    answer(GUIAction::kDeleteFolderDialog, 2);
    EXPECT_FALSE(fs::exists(workspace / "Solo"));
    EXPECT_TRUE(fs::exists(scope.root() / "data/Trash/files/Solo/Lead.zvp2"));  // recoverable
    EXPECT_EQ(folderId("Solo"), -1);
    EXPECT_EQ(model->selectedFolder.id, -1);
    runIdle();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
}

TEST_F(BrowserActionsTest, FolderOutsideTheWorkspaceIsNeverTouched) {
    // An index row that points above the workspace, as a folder created under the name ".." would.
    fs::create_directories(scope.root() / "victim");
    BrowserFolder up;
    up.id = folderId("Leads");
    up.name = "..";
    up.relativePath = "..";
    model->selectedFolder = up;
    answer(GUIAction::kDeleteFolderDialog, 2);
    EXPECT_TRUE(fs::exists(workspace / "Leads/Lead.zvp2"));
    EXPECT_TRUE(fs::exists(scope.root() / "victim"));
    EXPECT_EQ(dialogs.dialogIds.back(), GUIAction::kDeleteFolderDialog);  // the Retry/Cancel box
    EXPECT_EQ(dialogs.buttonSets.back(), DialogButtons::RetryCancelSet);

    answerText(GUIAction::kRenameFolderDialog, "..", "moved");
    EXPECT_TRUE(fs::exists(workspace));
    EXPECT_FALSE(fs::exists(scope.root() / "moved"));
    // The workspace root itself is not trashed either.
    selectFolder("");
    answer(GUIAction::kDeleteFolderDialog, 2);
    EXPECT_TRUE(fs::exists(workspace / "Pads/Warm.zvp2"));
}

TEST_F(BrowserActionsTest, FailedDiskStepRollsBackReportsAndRetries) {
    selectFolder("Pads");
    // A file where the folder should go is refused with its cause before the index takes the folder.
    writeFile(workspace / "Pads/Strings", "a file where the folder should go");
    answerText(GUIAction::kCreateFolderDialog, "New Folder", "Strings");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Failed to create folder 'Strings'\nThe folder 'Pads/Strings' cannot be opened: Not a "
                                   "directory.\nThe folder was not created.");
    EXPECT_EQ(dialogs.buttonSets[0], DialogButtons::RetryCancelSet);
    EXPECT_EQ(folderId("Pads/Strings"), -1);

    // Retry repeats the request with the name entered the first time.
    fs::remove(workspace / "Pads/Strings");
    answer(GUIAction::kCreateFolderDialog, DialogResults::Retry);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(fs::is_directory(workspace / "Pads/Strings"));
    EXPECT_GE(folderId("Pads/Strings"), 0);

    // A folder that exists on disk but not in the index is indexed.
    fs::create_directories(workspace / "Pads/Choirs");
    answerText(GUIAction::kCreateFolderDialog, "New Folder", "Choirs");
    EXPECT_GE(folderId("Pads/Choirs"), 0);
    EXPECT_EQ(dialogs.messages.size(), 1u);

    // A disk that refuses the folder once the index has taken it (read-only): the index gives it back.
    zelvo::test::Mounts mounts;
    if (std::string refused = mounts.readOnly(workspace / "Pads"); !refused.empty()) GTEST_SKIP() << refused;
    answerText(GUIAction::kCreateFolderDialog, "New Folder", "Brass");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].rfind("Failed to create folder 'Brass'", 0), 0u) << dialogs.messages[1];
    EXPECT_NE(dialogs.messages[1].find("Read-only file system"), std::string::npos) << "no cause: " << dialogs.messages[1];
    EXPECT_EQ(folderId("Pads/Brass"), -1);  // rolled back
    EXPECT_FALSE(fs::exists(workspace / "Pads/Brass"));
}

// Presets on a disk that keeps no trash (a tmpfs over their folder): DELETE keeps both files and rows and
// says which and why, touching nothing the browser shows; Retry, once the folder is on the home disk again,
// trashes them.
TEST_F(BrowserActionsTest, PresetsNoTrashTakesKeepFilesAndRowsAndTheBoxNamesThem) {
    const fs::path leads = workspace / "Leads";
    const fs::path aside = scope.root() / "leads-aside";
    fs::copy(leads, aside, fs::copy_options::recursive);
    zelvo::test::Mounts mounts;
    if (std::string refused = mounts.tmpfs(leads); !refused.empty()) GTEST_SKIP() << refused;
    fs::copy(aside, leads, fs::copy_options::recursive);
    showFolder("Leads", {"Lead", "Saw"});
    const int reloadsBefore = tableReloads, infoBefore = infoCleared;

    answer(GUIAction::kDeletePresetsDialog, DialogResults::Yes);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string& said = dialogs.messages[0];
    EXPECT_EQ(said.rfind("Failed to delete 2 presets: 'Lead', 'Saw'\n", 0), 0u) << said;
    EXPECT_NE(said.find((leads / "Lead.zvp2").string()), std::string::npos) << "no cause: " << said;
    EXPECT_NE(said.find("They were not deleted."), std::string::npos) << said;
    EXPECT_EQ(dialogs.buttonSets[0], DialogButtons::RetryCancelSet);
    EXPECT_TRUE(fs::exists(leads / "Lead.zvp2"));
    EXPECT_TRUE(fs::exists(leads / "Saw.zvp2"));
    EXPECT_EQ(presetNamesIn("Leads"), (std::vector<std::string>{"Lead", "Saw"}));
    EXPECT_EQ(tableReloads, reloadsBefore);
    EXPECT_EQ(infoCleared, infoBefore);

    mounts.undo();
    answer(GUIAction::kDeletePresetsDialog, DialogResults::Retry);
    EXPECT_EQ(dialogs.messages.size(), 1u) << dialogs.messages.back();
    EXPECT_TRUE(presetNamesIn("Leads").empty());
    EXPECT_TRUE(fs::exists(scope.root() / "data/Trash/files/Saw.zvp2"));
}

// The Retry of a partial DELETE acts on the presets its box names, whatever the table selects by then; a
// new question of DELETE acts on the selection again, also when the Retry box was left unanswered.
TEST_F(BrowserActionsTest, DeleteRetryActsOnWhatItsBoxNamesAndANewQuestionOnTheSelection) {
    const fs::path leads = workspace / "Leads";
    const fs::path aside = scope.root() / "leads-aside";
    fs::copy(leads, aside, fs::copy_options::recursive);
    zelvo::test::Mounts mounts;
    if (std::string refused = mounts.tmpfs(leads); !refused.empty()) GTEST_SKIP() << refused;
    fs::copy(aside, leads, fs::copy_options::recursive);
    showFolder("Leads", {"Saw"});
    answer(GUIAction::kDeletePresetsDialog, DialogResults::Yes);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Failed to delete preset 'Saw'\n", 0), 0u) << dialogs.messages[0];

    // The table now selects another preset (a reload selects the loaded one): Retry still means Saw.
    showFolder("Pads", {"Warm"});
    answer(GUIAction::kDeletePresetsDialog, DialogResults::Retry);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], dialogs.messages[0]);
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
    EXPECT_TRUE(fs::exists(workspace / "Pads/Warm.zvp2"));

    // A new question instead of an answer to the Retry box: Yes deletes what is selected now.
    const std::string question = "Do you want to delete selected presets?";
    ShowMessageYesNoDialogEvent asked(&question, DialogButtons::YesNoSet, GUIAction::kDeletePresetsDialog, std::string());
    bus.publish(&asked);
    answer(GUIAction::kDeletePresetsDialog, DialogResults::Yes);
    EXPECT_EQ(dialogs.messages.size(), 3u) << dialogs.messages.back();  // the question alone
    EXPECT_TRUE(presetNamesIn("Pads").empty());
    EXPECT_TRUE(fs::exists(scope.root() / "data/Trash/files/Warm.zvp2"));
    EXPECT_EQ(presetNamesIn("Leads"), (std::vector<std::string>{"Lead", "Saw"}));
}

TEST_F(BrowserActionsTest, PresetCreateRenameDeleteAndClearHistory) {
    selectFolder("Pads");
    model->presetModified = true;
    answerText(GUIAction::kCreatePresetDialog, "init", "Glass");
    ASSERT_TRUE(fs::exists(workspace / "Pads/Glass.zvp2"));
    const std::string text = readFile(workspace / "Pads/Glass.zvp2");
    EXPECT_NE(text.find("\"Default Author\""), std::string::npos);
    EXPECT_FALSE(model->presetModified);
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"Glass", "Warm"}));
    EXPECT_EQ(bank->getWorkingPreset(-1)->getDatabaseId(), idOf("Glass"));
    EXPECT_EQ(dialogs.others[EventIds::OnPresetLoaded], 1);

    // Rename follows the selected row, not the loaded preset.
    model->selectedPreset.id = idOf("Glass");
    showFolder("Pads", {"Warm"});
    answerText(GUIAction::kRenamePresetDialog, "Warm", "Hot");
    EXPECT_TRUE(fs::exists(workspace / "Pads/Hot.zvp2"));
    EXPECT_FALSE(fs::exists(workspace / "Pads/Warm.zvp2"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Glass.zvp2"));
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"Glass", "Hot"}));
    EXPECT_STREQ(bank->getWorkingPreset(-1)->getName(), "Glass");

    // A rename never replaces a file the index does not know, and says what stands there.
    writeFile(workspace / "Pads/Stray.zvp2", "{}");
    showFolder("Pads", {"Hot"});
    answerText(GUIAction::kRenamePresetDialog, "Hot", "Stray");
    EXPECT_EQ(dialogs.messages.back(), "Failed to rename preset\n'Pads/Stray.zvp2' is there already: a file the library does not "
                                       "list (a rescan adds it).\nThe preset was not renamed.");
    EXPECT_EQ(readFile(workspace / "Pads/Stray.zvp2"), "{}");

    // Deleting a preset whose file is already gone removes its row.
    fs::remove(workspace / "Pads/Glass.zvp2");
    showFolder("Pads", {"Glass", "Hot"});
    answer(GUIAction::kDeletePresetsDialog, DialogResults::Yes);
    EXPECT_FALSE(fs::exists(workspace / "Pads/Hot.zvp2"));
    EXPECT_TRUE(presetNamesIn("Pads").empty());
    EXPECT_EQ(infoCleared, 1);

    storage.addHistory(idOf("Lead"));
    model->browseList.resize(3);
    answer(GUIAction::kClearHistoryDialog, DialogResults::Yes);
    std::vector<HistoryItem> history;
    storage.getHistory(history);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(model->browseList.empty());
    EXPECT_EQ(dialogs.others[EventIds::PresetsToBrowseListChanged], 1);
    EXPECT_EQ(historyReloads, 0);  // the history view is hidden
}

TEST_F(BrowserActionsTest, FailedPresetWriteIsReportedAndLeavesNoRow) {
    selectFolder("Pads");
    // Something already has the name on disk: the save is refused before anything is written.
    fs::create_directories(workspace / "Pads/Blocked.zvp2");
    answerText(GUIAction::kCreatePresetDialog, "init", "Blocked");
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back(), "Preset 'Blocked' is already exists");
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});

    // The folder itself is gone (a file in its place): refused before anything is written, with the cause.
    fs::rename(workspace / "Pads", workspace / "Pads moved");
    zelvo::test::writeFile(workspace / "Pads", "a file where the folder was");
    answerText(GUIAction::kCreatePresetDialog, "init", "Unwritable");
    fs::remove(workspace / "Pads");
    fs::rename(workspace / "Pads moved", workspace / "Pads");
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back(),
              "Failed to save preset 'Unwritable'\nThe folder 'Pads' cannot be opened: Not a directory.\nThe preset was not saved.");
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
}

TEST_F(BrowserActionsTest, SavingWithABankSelectedWritesBesideTheBank) {
    ASSERT_TRUE(bank->saveLegacyBank((workspace / "Pads/Old.zvk").string()));
    storage.reindex(true, true, "");
    selectFolder("Pads/Old.zvk");
    ASSERT_TRUE(model->selectedFolder.isBank);
    answerText(GUIAction::kCreatePresetDialog, "init", "Beside");
    EXPECT_TRUE(fs::is_regular_file(workspace / "Pads/Old.zvk"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Beside.zvp2"));
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"Beside", "Warm"}));
}

}  // namespace
