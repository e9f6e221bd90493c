// The browser's writing actions in the real editor window on folders the library's walk would not list
// afterwards: a listed folder that became a link (to a folder outside the workspace, inside it, or on another
// disk), a new folder named as a disk's trash at the top of a mounted disk, and a folder that holds a mounted
// disk. Each action is refused before anything is written, with a box that says why; the files, what the link
// leads to and the index stay as they were. Also: a paste whose preset file was removed, or which was deleted
// since the copy, pastes the others and names it; writes into a folder that cannot be opened, that the user may
// not write or that was removed say why; a rescan names the folders it could not read. Screenshots of the boxes
// land in the test's temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "browser/EditPresetInfoSectionDialog.h"
#include "core/AIEvents.h"
#include "core/WorkspacePath.h"
#include "browser/PresetManager.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/QuickPresetSaveDialog.h"
#include "core/PresetEvents.h"
#include "editor/Section.h"
#include "editor/dialogs/ConfigDialog.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/panels/CmnGUI.h"
#include "formats/aax/Zelvo_GUI.h"
#include "library/BrowserOperations.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/ZipWriter.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "storage/Bank.h"
#include "storage/HistoryItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

// Every entry below folder (links not followed), a file with its bytes' hash: what an action may not have changed.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("workspace.db", 0) == 0) continue;  // the index is compared by its rows
        const fs::file_status status = it->symlink_status();
        out.push_back(fs::relative(it->path(), folder).string() +
                      (fs::is_regular_file(status) ? " " + std::to_string(std::hash<std::string>()(readFile(it->path())))
                                                    : fs::is_symlink(status) ? " ->" : "/"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct LibraryWindow : BrowserWindowRig {
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        incoming = scope.root() / "incoming";
        fs::create_directories(incoming);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) { return picked; });
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        closeEditor();
        plugin.reset();
        mounts.undo();
        BrowserWindowRig::TearDown();
    }
    void openLibrary() {
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickView(gui->getSection(0)->getOnOffButton(4));  // LIB
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    // The box that ends the action: it says every part, and its picture is written for a look. Then answered.
    void expectBox(const std::vector<std::string>& says, const std::string& shot) {
        ASSERT_TRUE(pumpUntil([&] {
            return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) == 0 && !box->getMessage().empty();
        })) << "no box";
        idle(20);
        ASSERT_TRUE(box->isVisible()) << "the box went by itself";
        const std::string message = box->getMessage();
        for (const std::string& part : says) EXPECT_NE(message.find(part), std::string::npos) << "the box says: " << message;
        writePng(picture(), shot);
        clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) ? 1 : 0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "the box does not close";
        idle(5);
    }
    // INFO pressed on the selected preset, its author replaced and OK clicked.
    void editAuthorInInfo(const std::string& author) {
        auto* info = dynamic_cast<EditPresetInfoSectionDialog*>(gui->getSection(EditPresetInfoSectionDialog::kSectionId));
        ASSERT_NE(info, nullptr);
        press(PresetManager::kEditInfoTag);
        ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
        clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
        erase(40);
        type(author);
        clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
        ASSERT_TRUE(pumpUntil([&] { return !info->isVisible(); })) << "the dialog stays";
        idle(10);
    }
    // The index's folders and presets, one text.
    std::string indexRows() {
        return indexValue(database, "SELECT group_concat(x, '|') FROM (SELECT d.path || '/' || IFNULL(p.filename, '') AS x FROM "
                                    "aax_dir_tree d LEFT JOIN aax_preset p ON p.dir_id = d.id WHERE d.is_factory = 0 ORDER BY x)");
    }

    Mounts mounts;
    fs::path incoming;
    std::vector<std::string> picked;  // what the file chooser answers
};

// ---- a listed folder that became a link ------------------------------------------------------------------

enum class LinkTo { Outside, Inside, AnotherDisk };

struct LinkedFolderWindow : LibraryWindow, ::testing::WithParamInterface<LinkTo> {};

TEST_P(LinkedFolderWindow, EveryWritingActionIsRefusedWithABoxAndWritesNothing) {
    // Pad moved while the editor runs, and linked back where it was listed.
    fs::path moved;
    switch (GetParam()) {
    case LinkTo::Outside:
        moved = scope.root() / "elsewhere" / "Pad";
        break;
    case LinkTo::Inside:
        moved = workspace / "Keys" / "Pad";
        break;
    case LinkTo::AnotherDisk:
        if (const std::string why = mounts.tmpfs(scope.root() / "disk"); !why.empty()) GTEST_SKIP() << why;
        moved = scope.root() / "disk" / "Pad";
        break;
    }
    writeFile(incoming / "Good.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    fs::create_directories(moved.parent_path());
    fs::copy(workspace / "Pad", moved, fs::copy_options::recursive);
    fs::remove_all(workspace / "Pad");
    fs::create_directory_symlink(moved, workspace / "Pad");
    const std::vector<std::string> here = treeOf(workspace), there = treeOf(moved.parent_path());
    const std::string rows = indexRows();

    const std::string link = "The folder 'Pad' is a link, which the library does not follow.";
    struct Row {
        const char* action;
        std::function<void()> act;      // the clicks up to the box
        std::vector<std::string> says;  // the box, or the quick-save panel's message
    };
    const Row table[] = {
        {"IMPORT",
         [&] {
             selectFolder("Pad");
             picked = {(incoming / "Good.zvp2").string()};
             press(PresetManager::kImportTag);
         },
         {"Failed import presets into selected directory\n" + link + "\n'Good.zvp2' was not imported."}},
        {"PASTE presets",
         [&] {
             openFolder("Lead", 6);
             selectPreset("Silver Lead");
             press(PresetManager::kCopyPresetsTag);
             openFolder("Pad", 6);
             press(PresetManager::kPastePresetsTag);
         },
         {"Failed to paste preset(s)\n" + link + "\nNothing was pasted."}},
        {"PASTE folder",
         [&] {
             selectFolder("Lead");
             press(PresetManager::kCopyFolderTag);
             selectFolder("Pad");
             press(PresetManager::kPasteFolderTag);
         },
         {"Failed to paste folder 'Lead'\n" + link + "\nNothing was pasted."}},
        {"NEW folder", [&] { selectFolder("Pad"); press(PresetManager::kCreateFolderTag); enterName("fresh"); },
         {"Failed to create folder 'fresh'\n" + link + "\nThe folder was not created."}},
        {"RENAME folder", [&] { selectFolder("Pad"); press(PresetManager::kRenameFolderTag); enterName("calm"); },
         {"Failed to rename folder 'Pad'\n" + link + "\nThe folder was not renamed."}},
        {"NEW preset", [&] { openFolder("Pad", 6); press(PresetManager::kCreatePresetTag); enterName("fresh"); },
         {"Failed to save preset 'fresh'\n" + link + "\nThe preset was not saved."}},
        {"RENAME preset",
         [&] { openFolder("Pad", 6); selectPreset("Slow Tide"); press(PresetManager::kRenamePresetTag); enterName("calm"); },
         {"Failed to rename preset\n" + link + "\nThe preset was not renamed."}},
        {"DELETE presets",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Analog Strings");
             press(PresetManager::kDeletePresetsTag);
             answerYes();
         },
         {"Failed to delete preset 'Analog Strings'\n" + link + "\nThe preset was not deleted."}},
        {"DELETE folder", [&] { selectFolder("Pad"); press(PresetManager::kDeleteFolderTag); answerYes(); },
         {"Failed to delete folder 'Pad'\n" + link + "\nThe folder was not deleted."}},
        // The actions that rewrite a listed preset's own file.
        {"FAVOURITE",
         [&] { openFolder("Pad", 6); selectPreset("Slow Tide"); clickView(browser->getOnOffButton(PresetManager::kFavoriteTag)); },
         {"Failed to save preset 'Slow Tide'\n" + link + "\nThe favourite mark of this preset was not changed."}},
        {"INFO's OK",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Warm Blanket");
             editAuthorInInfo("someone");
         },
         {"Failed to save preset 'Warm Blanket'\n" + link + "\nThe preset details were not changed."}},
        // A generation asked for the folder before it became a link comes back.
        {"AI result",
         [&] {
             std::string task = "linked-task", presets = "unread";
             WorkspacePath target("Pad", false);
             AIGenerationResultEvent done(&task, &target, &presets, false);
             core->getEventBus()->publish(&done);
         },
         {"The generated presets could not be saved: the folder 'Pad' is a link, which the library does not follow."}},
        {"INIT",
         [&] {
             // INIT makes a preset file in the folder only when set not to reset the loaded preset.
             core->getConfig()->applyInitToCurrent = 0;
             core->getConfig()->save();
             openFolder("Pad", 6);
             selectPreset("Glass Cathedral");
             clickView(gui->getSection(0)->getKickButton(CmnGUI::kInit));
         },
         {"Failed to save preset 'init'\n" + link + "\nThe preset was not saved."}},
        {"SAVE",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Morning Haze");
             OnPresetParameterChangedEvent changed(40, 0.5f);  // as a turned knob tells it
             core->getEventBus()->publish(&changed);
             idle(5);
             press(PresetManager::kSavePresetTag);
             // Asked first when the settings say so: Yes saves over the file.
             if (pumpUntil([&] { return box->isVisible(); }) && (box->getButtonMask() & DialogButtons::Yes) != 0)
                 clickView(box->getButton(3));
         },
         {"Failed to save preset\n" + link}},
        {"quick-save",
         [&] {
             QuickPresetSaveDialog* panel = openQuickSave();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getNameField());
             erase(40);
             type("quick");
             clickView(panel->getSaveButton());
             idle(100);
             // The panel is the box here: it stays and says why.
             EXPECT_TRUE(panel->isOpen()) << "the panel closed";
             EXPECT_EQ(panel->getMessageLabel()->getText(), link + "\nThe preset was not saved.");
             writePng(picture(), "linked_folder_quick-save.png");
             clickView(panel->getCancelButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
         },
         {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.action);
        row.act();
        if (HasFatalFailure()) return;
        if (!row.says.empty()) {
            ASSERT_NO_FATAL_FAILURE(expectBox(row.says, std::string("linked_folder_") + std::to_string(int(GetParam())) + "_" + row.action + ".png"));
        }
        EXPECT_EQ(treeOf(workspace), here) << "the workspace changed";
        EXPECT_EQ(treeOf(moved.parent_path()), there) << "what the link leads to changed";
        EXPECT_EQ(indexRows(), rows) << "the index changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedFolderWindow, ::testing::Values(LinkTo::Outside, LinkTo::Inside, LinkTo::AnotherDisk),
                         [](const ::testing::TestParamInfo<LinkTo>& info) {
                             return std::string(info.param == LinkTo::Outside ? "Outside" : info.param == LinkTo::Inside ? "Inside" : "AnotherDisk");
                         });

// ---- a name taken by a link the library does not list ----------------------------------------------------

// A legacy bank file of 128 init sounds.
void writeLegacyBank(const Bank& instanceBank, const fs::path& file) {
    Bank legacy;
    legacy.initPresets();
    legacy.copyDefaultsFrom(instanceBank);
    ASSERT_TRUE(legacy.saveLegacyBank(file.string())) << file;
}

struct LinkedNameWindow : LibraryWindow {};

// The folder an action makes in Pad is there already as a link (to a folder outside, or to one that is
// gone), which the walk did not list: refused with a box, nothing written through the link.
TEST_F(LinkedNameWindow, AFolderAnActionWouldMakeWhereALinkStandsIsRefusedWithABox) {
    ASSERT_NO_FATAL_FAILURE(writeLegacyBank(*core->getBank(), incoming / "Bank1.zvk"));
    core->getConfig()->convertLegacyOnImport = 1;
    core->getConfig()->save();
    const fs::path outside = scope.root() / "elsewhere";
    fs::create_directories(outside);
    writeFile(outside / "kept.txt", "the user's");
    ASSERT_NO_FATAL_FAILURE(openLibrary());

    const auto refused = [](const std::string& failure, const std::string& name, const std::string& notDone) {
        return failure + "\nThe folder 'Pad/" + name + "' is a link, which the library does not follow.\n" + notDone;
    };
    struct Row {
        const char* action;
        const char* name;  // of the link, the name the action gives its folder
        std::function<void()> act;
        std::string says;
    };
    const Row table[] = {
        {"IMPORT of a legacy bank", "Bank1",
         [&] {
             selectFolder("Pad");
             picked = {(incoming / "Bank1.zvk").string()};
             press(PresetManager::kImportTag);
         },
         refused("Failed import bank Bank1 into selected directory", "Bank1", "'Bank1.zvk' was not imported.")},
        {"NEW folder", "ext-link", [&] { selectFolder("Pad"); press(PresetManager::kCreateFolderTag); enterName("ext-link"); },
         refused("Failed to create folder 'ext-link'", "ext-link", "The folder was not created.")},
    };
    for (const bool targetGone : {false, true}) {
        for (const Row& row : table) {
            SCOPED_TRACE(std::string(row.action) + (targetGone ? ", the link's target gone" : ", the link to a folder outside"));
            const fs::path link = workspace / "Pad" / row.name;
            fs::create_directory_symlink(targetGone ? scope.root() / "gone" : outside, link);
            const std::vector<std::string> here = treeOf(workspace), there = treeOf(outside);
            const std::string rows = indexRows();
            row.act();
            if (HasFatalFailure()) return;
            ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("linked_name_") + (targetGone ? "gone_" : "outside_") +
                                                              row.action + ".png"));
            EXPECT_EQ(treeOf(workspace), here) << "the workspace changed";
            EXPECT_EQ(treeOf(outside), there) << "what the link leads to changed";
            EXPECT_FALSE(fs::exists(scope.root() / "gone")) << "a folder was made where the link leads";
            EXPECT_EQ(indexRows(), rows) << "the index changed";
            EXPECT_LT(folderRow(row.name), 0) << "the folder tree lists the link";
            fs::remove(link);
        }
    }
}

// ---- the read-only presets: the factory library and a legacy bank's entries -----------------------------

struct ReadOnlyPresetWindow : LibraryWindow {
    fs::path factory;  // the factory library where the plug-in finds it

    // Every detail the index holds of the factory presets and the bank's entries, one text.
    std::string indexDetails() {
        return indexValue(database, "SELECT group_concat(x, '|') FROM (SELECT d.is_factory || ':' || d.path || '/' || p.name || "
                                    "'=' || m.type || ':' || m.value AS x FROM aax_preset p JOIN aax_dir_tree d ON d.id = "
                                    "p.dir_id JOIN aax_preset_metadata pm ON pm.preset_id = p.id JOIN aax_metadata m ON "
                                    "m.id = pm.metadata_id WHERE d.is_factory <> 0 OR p.type <> 0 ORDER BY x)");
    }
    // The factory library beside the test program, as the bundle holds it beside the plug-in: the test
    // programs' folder covered, in this test's own mount namespace, by a disk holding a copy of the built
    // library; indexed, its tree open. Skips where no such disk can be made.
    void layFactoryLibrary() {
        factory = fs::path(factoryPresetsDir()).parent_path();
        const fs::path programs = factory.parent_path();
        if (scope.root().string().rfind(programs.string() + "/", 0) == 0) GTEST_SKIP() << "the test's own folder lies in " << programs;
        if (const std::string why = mounts.tmpfs(programs); !why.empty()) GTEST_SKIP() << why;
        fs::copy(ZELVO_FACTORY_PRESETS_PATH, factory, fs::copy_options::recursive);
        ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
        core->getConfig()->expandFactory = 1;
        core->getConfig()->save();
    }
    // A click on a folder of the tree, of the factory library or of the workspace; returns once the table
    // lists it.
    void selectRow(bool isFactory, const std::string& name) {
        const auto& folders = browser->getFolderDelegate()->getRows();
        const auto at = std::find_if(folders.begin(), folders.end(),
                                     [&](const BrowserFolder& f) { return f.isFactory == isFactory && f.name == name; });
        ASSERT_NE(at, folders.end()) << name << " is not in the folder tree";
        clickRow(browser->getLeftBrowser(), int32_t(at - folders.begin()));
        ASSERT_TRUE(pumpUntil([&] {
            const BrowserFolder& selected = browser->getModel()->selectedFolder;
            return selected.isFactory == isFactory && selected.name == name && !browser->getPresetRows().empty();
        })) << name;
        idle(5);
    }
    // The left pane's tab clicked (0 folders, 1 authors, 2 tags, 3 favourites).
    void chooseCategory(int32_t kind) {
        const CRect tabs = rectInFrame(browser->getHorizontalSwitch(PresetManager::kCategoryTag));
        clickAt(CPoint(tabs.left + tabs.getWidth() * (kind + 0.5) / 4, tabs.getCenter().y));
        ASSERT_TRUE(pumpUntil([&] { return browser->getCategoryKind() == kind; })) << "tab " << kind;
        idle(5);
    }
    // In the authors (1) or tags (2) view: the value opened, then its node of a folder of the factory
    // library or of the workspace clicked; returns once the table lists that folder's presets.
    void selectValueFolder(int32_t kind, const std::string& value, bool isFactory, const std::string& folder) {
        ASSERT_NO_FATAL_FAILURE(chooseCategory(kind));
        CMetaDataBrowserDelegate* list = kind == 1 ? browser->getAuthorsDelegate() : browser->getTagsDelegate();
        const auto find = [&](bool node) {
            const auto& rows = list->getRows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].item.value == value &&
                    (node ? rows[i].folder.type != -1 && rows[i].folder.isFactory == isFactory && rows[i].folder.name == folder
                          : rows[i].folder.type == -1))
                    return int32_t(i);
            return -1;
        };
        int32_t row = -1;
        if (find(true) < 0) {
            ASSERT_TRUE(pumpUntil([&] { return (row = find(false)) >= 0; })) << value << " is not listed";
            clickTriangle(row);
            ASSERT_TRUE(pumpUntil([&] { return find(true) >= 0; })) << value << " does not open to " << folder;
        }
        row = find(true);
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] {
            const std::vector<TableItem>& rows = browser->getPresetRows();
            return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const TableItem& t) { return t.isFactory == isFactory; });
        })) << folder;
        idle(5);
    }
    // A click on the triangle that opens a row of the left pane, at the row's left end.
    void clickTriangle(int32_t row) {
        CDataBrowser* left = browser->getLeftBrowser();
        const CRect cell = left->getCellBounds(row, 0), area = left->getContentArea();
        clickAt(inFrame(left, CPoint(area.left + cell.left + 4 - left->getScrollOffset().x,
                                     area.top + cell.getCenter().y - left->getScrollOffset().y)));
    }
    bool infoTakesClicks() {
        idle(5);
        return browser->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled();
    }
};

// With a factory preset or a bank entry selected, INFO takes no click, and the details' write refuses
// them too: the bundle's files, the bank file and the index stay as they were.
TEST_F(ReadOnlyPresetWindow, InfoTakesNoClickOnAFactoryPresetOrABankEntryAndTheirFilesStay) {
    ASSERT_NO_FATAL_FAILURE(layFactoryLibrary());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(writeLegacyBank(*core->getBank(), workspace / "Old.zvk"));
    ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    ASSERT_NO_FATAL_FAILURE(openLibrary());

    struct Row {
        const char* what;
        std::function<void()> select;  // the folder and the preset
        fs::path files;                // what must stay as it is
    };
    const Row table[] = {
        {"a factory preset", [&] { selectRow(true, "Bass"); selectPreset("Acid Line"); }, factory},
        {"a legacy bank's entry",
         [&] {
             selectRow(false, "Old");
             selectPreset(browser->getPresetRows().front().name);
         },
         workspace},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> files = treeOf(row.files);
        const std::string details = indexDetails();
        row.select();
        if (HasFatalFailure()) return;
        CKickButton* info = browser->getKickButton(PresetManager::kEditInfoTag);
        writePng(picture(), std::string("read_only_preset_") + (&row == table ? "factory" : "bank") + ".png");
        EXPECT_FALSE(info->getMouseEnabled()) << "INFO takes clicks";
        if (info->getMouseEnabled()) {
            ASSERT_NO_FATAL_FAILURE(editAuthorInInfo("someone"));
        }
        // The details' own write, as an INFO dialog's OK would ask it.
        PresetMetadata edited;
        edited.author = "someone else";
        EndEditPresetInfoEvent end(&edited, true, false);
        core->getEventBus()->publish(&end);
        idle(10);
        EXPECT_EQ(treeOf(row.files), files) << "the preset's files changed";
        EXPECT_EQ(indexDetails(), details) << "the index took the details";
    }
}

// The authors and tags views list the presets of both libraries: a workspace preset chosen there takes
// INFO, whatever folder the folder tree, hidden behind them, last had selected; its OK writes its file.
TEST_F(ReadOnlyPresetWindow, InfoTakesAClickOnAWorkspacePresetInTheAuthorsAndTagsViewsAfterAFactoryFolder) {
    ASSERT_NO_FATAL_FAILURE(layFactoryLibrary());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const fs::path file = workspace / "Keys" / "Electric Tines.zvp2";
    const struct {
        int32_t kind;
        const char* value;
        const char* author;
    } table[] = {{1, "Zelvo Factory", "by author"}, {2, "Keys", "by tag"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.kind == 1 ? "the authors view" : "the tags view");
        ASSERT_NO_FATAL_FAILURE(chooseCategory(0));
        ASSERT_NO_FATAL_FAILURE(selectRow(true, "Bass"));
        ASSERT_NO_FATAL_FAILURE(selectValueFolder(row.kind, row.value, false, "Keys"));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Electric Tines"));
        writePng(picture(), std::string("info_after_factory_folder_") + (row.kind == 1 ? "authors" : "tags") + ".png");
        ASSERT_TRUE(infoTakesClicks()) << "INFO is greyed on the workspace preset";
        ASSERT_NO_FATAL_FAILURE(editAuthorInInfo(row.author));
        EXPECT_NE(readFile(file).find(row.author), std::string::npos) << "the preset's file did not take the details";
    }
}

// Every writer that can reach a file of the factory library, from every view: it takes no click, or it
// is refused with a box that says why. The bundle's files stay as they were, and the index keeps their
// details.
TEST_F(ReadOnlyPresetWindow, EveryWriterLeavesTheFactoryLibraryAsItIs) {
    ASSERT_NO_FATAL_FAILURE(layFactoryLibrary());
    if (IsSkipped()) return;
    const std::string tines =
        indexValue(database, "SELECT p.id FROM aax_preset p JOIN aax_dir_tree d ON p.dir_id = d.id WHERE d.is_factory <> 0 AND "
                             "d.path = 'Keys' AND p.name = 'Electric Tines'");
    ASSERT_NE(tines, "<none>");
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    clickView(browser->getOnOffButton(PresetManager::kHistoryTag));
    ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->showHistory; }));

    const auto loadFactoryTines = [&] {
        ASSERT_NO_FATAL_FAILURE(chooseCategory(0));
        ASSERT_NO_FATAL_FAILURE(selectRow(true, "Keys"));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Electric Tines"));
    };
    const auto loadWorkspacePreset = [&] {
        ASSERT_NO_FATAL_FAILURE(chooseCategory(0));
        ASSERT_NO_FATAL_FAILURE(selectRow(false, "Keys"));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Bell Keys"));
    };
    const auto loaded = [&] { return core->getBank()->getWorkingPreset(-1)->getFilePath(); };
    const std::string factoryTines = (factory / "Keys" / "Electric Tines.zvp2").string();
    const auto modify = [&] {
        OnPresetParameterChangedEvent changed(40, 0.5f);  // as a turned knob tells it
        core->getEventBus()->publish(&changed);
        idle(5);
    };
    constexpr const char* kRefusal = "is in the factory library, which is never written.";
    // Second ways to the library that share no name with it: a bind mount of it, of the folder that holds it
    // (the bundle), and a link to it.
    const fs::path boundFactory = scope.root() / "Bound Factory", boundBundle = scope.root() / "Bound Bundle";
    const fs::path banks = scope.root() / "Banks";
    fs::create_directories(boundFactory);
    fs::create_directories(boundBundle);
    ASSERT_EQ(mounts.bind(factory, boundFactory), "");
    ASSERT_EQ(mounts.bind(factory.parent_path(), boundBundle), "");
    fs::create_directory_symlink(factory, banks);
    const auto exportTo = [&](const fs::path& file, int32_t format) {
        ASSERT_NO_FATAL_FAILURE(chooseCategory(0));
        ASSERT_NO_FATAL_FAILURE(selectRow(false, "Keys"));
        picked = {file.string()};
        browser->exportSelection(format);  // as the export menu's choice runs it
    };
    // The instance started again, as a host starts it, with its configuration naming folder as the workspace;
    // the configuration file must come out of the start as it went in.
    const auto startIn = [&](const fs::path& folder) {
        closeEditor();
        core->getConfig()->workspaceDir = folder.string();
        ASSERT_TRUE(core->getConfig()->save());
        const std::string configFile = core->getConfig()->configFilePath, configuration = readFile(configFile);
        plugin.reset();
        plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        core = plugin->getCore();
        ASSERT_NO_FATAL_FAILURE(openLibrary());
        EXPECT_EQ(readFile(configFile), configuration) << "the configuration changed";
    };
    const auto startRefused = [&](const fs::path& folder) {
        return std::vector<std::string>{"Failed to open the workspace directory\n'" + folder.string() + "' " + kRefusal,
                                        "Choose another workspace directory in PREFS."};
    };
    struct Row {
        const char* writer;
        std::function<void()> act;
        int32_t greyed;                  // the button that takes no click, or -1
        std::vector<std::string> says;   // else the box's parts
    };
    const Row table[] = {
        {"INFO in the folder tree", loadFactoryTines, PresetManager::kEditInfoTag, {}},
        {"INFO in the authors view",
         [&] {
             ASSERT_NO_FATAL_FAILURE(selectValueFolder(1, "Zelvo Factory", true, "Keys"));
             ASSERT_NO_FATAL_FAILURE(selectPreset("Electric Tines"));
         },
         PresetManager::kEditInfoTag, {}},
        {"INFO in the tags view",
         [&] {
             ASSERT_NO_FATAL_FAILURE(selectValueFolder(2, "Keys", true, "Keys"));
             ASSERT_NO_FATAL_FAILURE(selectPreset("Electric Tines"));
         },
         PresetManager::kEditInfoTag, {}},
        {"INFO in the favourites",
         [&] {
             // FAVOURITE marks a factory preset in the index alone.
             ASSERT_NO_FATAL_FAILURE(loadFactoryTines());
             clickView(browser->getOnOffButton(PresetManager::kFavoriteTag));
             ASSERT_TRUE(pumpUntil([&] {
                 return indexValue(database, "SELECT is_favorite FROM aax_preset WHERE id = " + tines) == "1" &&
                        browser->getIdleQueue().size() == 0;
             }));
             ASSERT_NO_FATAL_FAILURE(chooseCategory(3));
             const auto& rows = browser->getFavoritesDelegate()->getRows();
             const auto find = [&](const std::string& name) {
                 for (size_t i = 0; i < rows.size(); ++i)
                     if (rows[i].isFactory && rows[i].name == name) return int32_t(i);
                 return -1;
             };
             if (find("Keys") < 0) {
                 ASSERT_GE(find("Factory Sounds"), 0);
                 clickTriangle(find("Factory Sounds"));
             }
             int32_t row = -1;
             ASSERT_TRUE(pumpUntil([&] { return (row = find("Keys")) >= 0; })) << "the favourites list no factory Keys";
             clickRow(browser->getLeftBrowser(), row);
             ASSERT_TRUE(pumpUntil([&] { return rowNamed("Electric Tines") >= 0; }));
             ASSERT_NO_FATAL_FAILURE(selectPreset("Electric Tines"));
         },
         PresetManager::kEditInfoTag, {}},
        {"INFO after a load from the history",
         [&] {
             ASSERT_NO_FATAL_FAILURE(loadFactoryTines());
             ASSERT_NO_FATAL_FAILURE(loadWorkspacePreset());
             const std::vector<HistoryItem>& history = browser->getHistoryDelegate()->getRows();
             int32_t row = -1;
             for (size_t i = 0; i < history.size() && row < 0; ++i)
                 if (std::to_string(history[i].presetId) == tines) row = int32_t(i);
             ASSERT_GE(row, 0) << "the history lists no factory Electric Tines";
             clickRow(browser->getHistoryBrowser(), row);
             ASSERT_TRUE(pumpUntil([&] { return loaded() == factoryTines; })) << loaded();
         },
         PresetManager::kEditInfoTag, {}},
        {"INFO after a load from the global search, a workspace row still selected",
         [&] {
             // The folder tree's selection, hidden behind the authors view, is a workspace folder.
             ASSERT_NO_FATAL_FAILURE(loadWorkspacePreset());
             ASSERT_NO_FATAL_FAILURE(selectValueFolder(1, "Zelvo Factory", false, "Keys"));
             ASSERT_NO_FATAL_FAILURE(selectPreset("Bell Keys"));
             // The search pane's toggle is there while the history pane is off.
             COnOffButton* history = browser->getOnOffButton(PresetManager::kHistoryTag);
             if (history->getValue() > 0.f) clickView(history);
             ASSERT_TRUE(pumpUntil([&] { return browser->getOnOffButton(PresetManager::kGlobalSearchPaneTag)->isVisible(); }));
             clickView(browser->getOnOffButton(PresetManager::kGlobalSearchPaneTag));
             ASSERT_TRUE(pumpUntil([&] { return browser->getSplitView()->isChild(browser->getGlobalSearchPane()); }));
             clickView(browser->getGlobalSearchField());
             type("Tines");
             const auto result = [&] {
                 const std::vector<PresetListItem>& found = browser->getGlobalSearchDelegate()->getResults();
                 for (size_t i = 0; i < found.size(); ++i)
                     if (found[i].isFactory && found[i].name == "Electric Tines") return int32_t(i);
                 return -1;
             };
             ASSERT_TRUE(pumpUntil([&] { return result() >= 0; })) << "the search finds no factory Electric Tines";
             clickRow(browser->getGlobalSearchBrowser(), result());
             ASSERT_TRUE(pumpUntil([&] { return loaded() == factoryTines; })) << loaded();
             clickView(browser->getOnOffButton(PresetManager::kGlobalSearchPaneTag));
             ASSERT_TRUE(browser->getPresetRows()[size_t(rowNamed("Bell Keys"))].isSelected);
         },
         PresetManager::kEditInfoTag, {}},
        {"INFO after INIT, a workspace row still selected",
         [&] {
             core->getConfig()->applyInitToCurrent = 1;
             core->getConfig()->save();
             ASSERT_NO_FATAL_FAILURE(loadWorkspacePreset());
             clickView(gui->getSection(0)->getKickButton(CmnGUI::kInit));
             ASSERT_TRUE(pumpUntil([&] { return core->getBank()->getWorkingPreset(-1)->getDatabaseId() == Preset::kNoDatabaseId; }));
         },
         PresetManager::kEditInfoTag, {}},
        {"PASTE of a preset into a factory folder",
         [&] {
             ASSERT_NO_FATAL_FAILURE(loadWorkspacePreset());
             press(PresetManager::kCopyPresetsTag);
             ASSERT_NO_FATAL_FAILURE(selectRow(true, "Keys"));
         },
         PresetManager::kPastePresetsTag, {}},
        {"PASTE of a folder into a factory folder",
         [&] {
             ASSERT_NO_FATAL_FAILURE(chooseCategory(0));
             ASSERT_NO_FATAL_FAILURE(selectRow(false, "Keys"));
             press(PresetManager::kCopyFolderTag);
             ASSERT_NO_FATAL_FAILURE(selectRow(true, "Keys"));
         },
         PresetManager::kPasteFolderTag, {}},
        {"RENAME of a factory preset", loadFactoryTines, PresetManager::kRenamePresetTag, {}},
        {"DELETE of a factory preset", loadFactoryTines, PresetManager::kDeletePresetsTag, {}},
        {"RENAME of a factory folder", [&] { ASSERT_NO_FATAL_FAILURE(chooseCategory(0)); selectRow(true, "Keys"); },
         PresetManager::kRenameFolderTag, {}},
        {"DELETE of a factory folder", [&] { ASSERT_NO_FATAL_FAILURE(chooseCategory(0)); selectRow(true, "Keys"); },
         PresetManager::kDeleteFolderTag, {}},
        // Last but PREFS: the refused save keeps the changed sound loaded, and a later load would ask about it.
        {"SAVE of a changed factory preset, then Save As onto its own file",
         [&] {
             ASSERT_NO_FATAL_FAILURE(loadFactoryTines());
             modify();
             picked = {factoryTines};
             press(PresetManager::kSavePresetTag);
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Extra) != 0; }));
             clickView(box->getButton(5));
         },
         -1, {"Failed to save preset\n'" + factoryTines + "' " + kRefusal, "The preset was not saved as 'Electric Tines.zvp2'."}},
        {"PREFS with the factory library as the workspace directory",
         [&] {
             auto* preferences = dynamic_cast<ConfigDialog*>(gui->getSection(ConfigDialog::kSectionId));
             ASSERT_NE(preferences, nullptr);
             clickView(browser->getOnOffButton(PresetManager::kPreferencesTag));
             ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
             picked = {factory.string()};
             clickView(preferences->getKickButton(ConfigDialog::kBrowse));
         },
         -1, {"Failed to choose the workspace directory\n'" + factory.string() + "' " + kRefusal, "The workspace directory was not changed."}},
        {"PREFS with a bind mount of the factory library as the workspace directory",
         [&] {
             auto* preferences = dynamic_cast<ConfigDialog*>(gui->getSection(ConfigDialog::kSectionId));
             clickView(browser->getOnOffButton(PresetManager::kPreferencesTag));
             ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
             picked = {boundFactory.string()};
             clickView(preferences->getKickButton(ConfigDialog::kBrowse));
         },
         -1, {"Failed to choose the workspace directory\n'" + boundFactory.string() + "' " + kRefusal, "The workspace directory was not changed."}},
        {"PREFS with a folder of a bind mount of the bundle as the workspace directory",
         [&] {
             auto* preferences = dynamic_cast<ConfigDialog*>(gui->getSection(ConfigDialog::kSectionId));
             clickView(browser->getOnOffButton(PresetManager::kPreferencesTag));
             ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
             picked = {(boundBundle / "Factory Presets" / "Keys").string()};
             clickView(preferences->getKickButton(ConfigDialog::kBrowse));
         },
         -1, {"Failed to choose the workspace directory\n'" + (boundBundle / "Factory Presets" / "Keys").string() + "' " + kRefusal,
              "The workspace directory was not changed."}},
        {"EXPORT of a workspace archive into the factory library", [&] { exportTo(factory / "Keys" / "Mine.zwzip", 0); },
         -1, {"Error: Failed to export presets.\n'" + (factory / "Keys" / "Mine.zwzip").string() + "' " + kRefusal}},
        {"EXPORT of a bank into a bind mount of the factory library", [&] { exportTo(boundFactory / "Mine.zvk", 3); },
         -1, {"Failed to export bank 'Keys'\n'" + (boundFactory / "Mine.zvk").string() + "' " + kRefusal}},
        // Last: each starts the instance again in a workspace it does not open.
        {"a start in the factory library, as an older build's PREFS could choose it", [&] { startIn(factory); },
         -1, startRefused(factory)},
        {"a start in a link to the factory library", [&] { startIn(banks); }, -1, startRefused(banks)},
        {"a start in a bind mount of the factory library", [&] { startIn(boundFactory); }, -1, startRefused(boundFactory)},
        {"a start in a new folder of a bind mount of the bundle", [&] { startIn(boundBundle / "Factory Presets" / "Mine"); },
         -1, startRefused(boundBundle / "Factory Presets" / "Mine")},
    };
    const std::string workspaceBefore = core->getConfig()->workspaceDir;
    for (const Row& row : table) {
        SCOPED_TRACE(row.writer);
        const std::vector<std::string> files = treeOf(factory);
        const std::string details = indexDetails();
        row.act();
        if (HasFatalFailure()) return;
        std::string shot = std::string("factory_writer_") + row.writer + ".png";
        std::replace(shot.begin(), shot.end(), ' ', '_');
        std::replace(shot.begin(), shot.end(), ',', '_');
        if (row.greyed >= 0) {
            idle(10);
            writePng(picture(), shot);
            CKickButton* button = browser->getKickButton(row.greyed);
            EXPECT_FALSE(button->getMouseEnabled()) << "the button takes clicks";
            if (row.greyed == PresetManager::kEditInfoTag && button->getMouseEnabled()) {
                ASSERT_NO_FATAL_FAILURE(editAuthorInInfo("someone"));
                idle(10);
                if (box->isVisible()) clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) ? 1 : 0));
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(expectBox(row.says, shot));
        }
        if (auto* preferences = dynamic_cast<ConfigDialog*>(gui->getSection(ConfigDialog::kSectionId)); preferences->isVisible()) {
            clickView(preferences->getKickButton(ConfigDialog::kOk));
            ASSERT_TRUE(pumpUntil([&] { return !preferences->isVisible(); }));
            EXPECT_EQ(core->getConfig()->workspaceDir, workspaceBefore) << "the workspace moved";
        }
        idle(10);
        EXPECT_EQ(treeOf(factory), files) << "the factory library changed";
        EXPECT_FALSE(fs::exists(factory / "workspace.db")) << "an index was made in the factory library";
        EXPECT_EQ(indexDetails(), details) << "the index took the details";
        EXPECT_FALSE(box->isVisible()) << box->getMessage();
    }
}

// ---- a trash name at the top of a mounted disk -----------------------------------------------------------

struct DiskTrashNameWindow : LibraryWindow {};

TEST_F(DiskTrashNameWindow, ANameTheWalkWouldPassOverAtADisksTopIsRefusedWithABox) {
    const fs::path usb = workspace / "Usb";
    if (const std::string why = mounts.ext4(usb, scope.root() / "usb.img"); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(usb / "Sub");
    // The user's own folder of that name on the home folder's disk, listed as any other.
    fs::create_directories(workspace / ".Trash-5");
    fs::copy(workspace / "Pad" / "Warm Blanket.zvp2", workspace / ".Trash-5" / "Kept.zvp2");
    kit::ZipWriter zip;
    zip.addBytes("One.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_TRUE(zip.write((incoming / ".Trash-3.zwzip").string()));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(rescan());
    ASSERT_GE(folderRow(".Trash-5"), 0);

    const auto told = [](const std::string& failure, const std::string& name, const std::string& notDone) {
        return failure + "\n'" + name + "' at the top of a disk is the name of that disk's trash, which the library does not list." +
               notDone;
    };
    struct Row {
        const char* action;
        std::function<void()> act;
        std::string says;
        fs::path notMade;
    };
    const Row table[] = {
        {"NEW", [&] { selectFolder("Usb"); press(PresetManager::kCreateFolderTag); enterName(".Trash-5"); },
         told("Failed to create folder '.Trash-5'", ".Trash-5", "\nThe folder was not created."), usb / ".Trash-5"},
        {"RENAME",
         [&] {
             browser->getFolderDelegate()->addExpandedKey(":w:Usb");
             browser->rebuildFolderTree();
             ASSERT_TRUE(pumpUntil([&] { return folderRow("Sub") >= 0; })) << "Sub is not shown";
             selectFolder("Sub");
             press(PresetManager::kRenameFolderTag);
             enterName(".Trash-5");
         },
         told("Failed to rename folder 'Sub'", ".Trash-5", "\nThe folder was not renamed."), usb / ".Trash-5"},
        {"IMPORT",
         [&] {
             selectFolder("Usb");
             picked = {(incoming / ".Trash-3.zwzip").string()};
             press(PresetManager::kImportTag);
         },
         told("Failed import presets into selected directory", ".Trash-3", "\n'.Trash-3.zwzip' was not imported."), usb / ".Trash-3"},
        {"PASTE",
         [&] {
             selectFolder(".Trash-5");
             press(PresetManager::kCopyFolderTag);
             selectFolder("Usb");
             press(PresetManager::kPasteFolderTag);
         },
         told("Failed to paste folder '.Trash-5'", ".Trash-5", "\nNothing was pasted."), usb / ".Trash-5"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.action);
        const std::vector<std::string> before = treeOf(workspace);
        row.act();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("disk_trash_name_") + row.action + ".png"));
        EXPECT_FALSE(fs::exists(row.notMade));
        EXPECT_EQ(treeOf(workspace), before);
    }
    // A name the walk lists is taken as before: below the disk's top, and on the home folder's disk.
    browser->getFolderDelegate()->addExpandedKey(":w:Usb");
    browser->rebuildFolderTree();
    ASSERT_TRUE(pumpUntil([&] { return folderRow("Sub") >= 0; })) << "Sub is not shown";
    selectFolder("Sub");
    press(PresetManager::kCreateFolderTag);
    enterName(".Trash-5");
    ASSERT_TRUE(pumpUntil([&] { return fs::is_directory(usb / "Sub" / ".Trash-5"); })) << box->getMessage();
    ASSERT_NO_FATAL_FAILURE(rescan());
    EXPECT_NE(indexValue(database, "SELECT id FROM aax_dir_tree WHERE path = 'Usb/Sub/.Trash-5'"), "<none>");
    EXPECT_NE(presetId(".Trash-5", "Kept"), "<none>");
}

// ---- a folder that holds a mounted disk ------------------------------------------------------------------

struct MountInFolderWindow : LibraryWindow {};

TEST_F(MountInFolderWindow, AFolderThatHoldsAMountIsNotTrashedAndTheBoxNamesTheMount) {
    // Another disk mounted two levels down, and a bind mount of the same disk (its device is the folder's; the
    // blank in its name is escaped in the kernel's list).
    if (const std::string why = mounts.tmpfs(workspace / "Keys" / "Deep" / "Disk"); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(workspace / "Lead" / "Bound here");
    if (const std::string why = mounts.readOnly(workspace / "Lead" / "Bound here"); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(rescan());
    const std::vector<std::string> before = treeOf(workspace);
    const std::string rows = indexRows();
    for (const auto& [folder, mount] : {std::pair<std::string, std::string>{"Keys", "Keys/Deep/Disk"}, {"Lead", "Lead/Bound here"}}) {
        SCOPED_TRACE(folder);
        selectFolder(folder);
        press(PresetManager::kDeleteFolderTag);
        ASSERT_NO_FATAL_FAILURE(answerYes());
        ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to delete folder '" + folder + "'\nA disk is mounted on '" + mount +
                                           "' in it: emptying the trash would erase that disk.\nThe folder was not deleted."},
                                          "mount_in_folder_" + folder + ".png"));
        EXPECT_EQ(treeOf(workspace), before);
        EXPECT_EQ(indexRows(), rows);
        EXPECT_FALSE(fs::exists(scope.dataHome() / "Trash" / "files" / folder));
    }
    // A folder with no mount in it goes to the trash as before.
    selectFolder("Bass");
    press(PresetManager::kDeleteFolderTag);
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(pumpUntil([&] { return !fs::exists(workspace / "Bass") && folderRow("Bass") < 0; })) << box->getMessage();
}

// ---- failures said with their cause ----------------------------------------------------------------------

struct LibraryFailureWindow : LibraryWindow {
    // In Pad, shown: the presets COPYed (the first clicked, the others added), then one of them DELETEd.
    void copyThenDelete(const std::vector<std::string>& copied, const std::string& deleted) {
        ASSERT_NO_FATAL_FAILURE(selectPreset(copied.front()));
        for (std::size_t i = 1; i < copied.size(); ++i) ASSERT_NO_FATAL_FAILURE(controlClick(copied[i]));
        press(PresetManager::kCopyPresetsTag);
        ASSERT_NO_FATAL_FAILURE(selectPreset(deleted));
        press(PresetManager::kDeletePresetsTag);
        ASSERT_NO_FATAL_FAILURE(answerYes());
        ASSERT_TRUE(pumpUntil([&] { return presetId("Pad", deleted) == "<none>"; })) << "DELETE did not delete";
    }
};

// A copied preset whose file was removed before the paste is left out and named; the others are pasted.
TEST_F(LibraryFailureWindow, APasteWithARemovedPresetFilePastesTheOthersAndNamesIt) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Analog Strings"));
    ASSERT_NO_FATAL_FAILURE(controlClick("Slow Tide"));
    ASSERT_NO_FATAL_FAILURE(controlClick("Warm Blanket"));
    press(PresetManager::kCopyPresetsTag);
    fs::remove(workspace / "Pad" / "Slow Tide.zvp2");
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    press(PresetManager::kPastePresetsTag);
    ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to paste preset(s)\nNot pasted: 'Slow Tide': its file could not be read.\n"
                                       "The others were pasted."},
                                      "paste_with_a_removed_file.png"));
    EXPECT_TRUE(fs::exists(workspace / "Keys" / "Analog Strings.zvp2"));
    EXPECT_TRUE(fs::exists(workspace / "Keys" / "Warm Blanket.zvp2"));
    EXPECT_FALSE(fs::exists(workspace / "Keys" / "Slow Tide.zvp2"));
    EXPECT_NE(presetId("Keys", "Analog Strings"), "<none>");
    EXPECT_NE(presetId("Keys", "Warm Blanket"), "<none>");

    // Of two copied presets one was deleted since and the other's file removed: the box names both and says
    // that nothing was pasted.
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(copyThenDelete({"Glass Cathedral", "Morning Haze"}, "Glass Cathedral"));
    fs::remove(workspace / "Pad" / "Morning Haze.zvp2");
    const std::vector<std::string> keys = treeOf(workspace / "Keys");
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 8));
    press(PresetManager::kPastePresetsTag);
    ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to paste preset(s)\nNot pasted: 'Glass Cathedral': it was deleted since the copy.\n"
                                       "Not pasted: 'Morning Haze': its file could not be read.\nNothing was pasted."},
                                      "paste_with_nothing_left.png"));
    EXPECT_EQ(treeOf(workspace / "Keys"), keys);
}

// Copy three, DELETE one through the browser, PASTE: the two are pasted and the box names the third.
TEST_F(LibraryFailureWindow, APasteOfAPresetDeletedSinceTheCopyNamesIt) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(copyThenDelete({"Analog Strings", "Slow Tide", "Warm Blanket"}, "Slow Tide"));
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    press(PresetManager::kPastePresetsTag);
    ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to paste preset(s)\nNot pasted: 'Slow Tide': it was deleted since the copy.\n"
                                       "The others were pasted."},
                                      "paste_of_a_deleted_preset.png"));
    EXPECT_NE(presetId("Keys", "Analog Strings"), "<none>");
    EXPECT_NE(presetId("Keys", "Warm Blanket"), "<none>");
    EXPECT_FALSE(fs::exists(workspace / "Keys" / "Slow Tide.zvp2"));
}

// The thread's file capabilities dropped while it lives, so that root meets a folder's permission bits as
// an ordinary user does (the editor's actions run on this thread).
class AsAnOrdinaryUser {
public:
    AsAnOrdinaryUser() {
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, kept_) != 0) return;
        __user_cap_data_struct dropped[2] = {kept_[0], kept_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) dropped[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = ::syscall(SYS_capset, &header_, dropped) == 0;
    }
    ~AsAnOrdinaryUser() {
        if (dropped_) ::syscall(SYS_capset, &header_, kept_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct kept_[2]{};
    bool dropped_ = false;
};

// RENAME of a folder or a preset onto a name the library does not list: a link, or a file not indexed (made
// beside the library since the last rescan). The box says what stands there; nothing is renamed.
TEST_F(LibraryFailureWindow, ARenameOntoANameTheLibraryDoesNotListSaysWhatStandsThere) {
    const fs::path outside = scope.root() / "elsewhere";
    fs::create_directories(outside);
    writeFile(outside / "kept.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const std::string link = "is there already: a link, which the library does not follow.";
    const std::string unlisted = "is there already: a file the library does not list (a rescan adds it).";
    const auto renameFolder = [&] {
        selectFolder("Pad");
        press(PresetManager::kRenameFolderTag);
        enterName("Taken");
    };
    const auto renamePreset = [&] {
        openFolder("Pad", 6);
        selectPreset("Slow Tide");
        press(PresetManager::kRenamePresetTag);
        enterName("calm");
    };
    struct Row {
        const char* what;
        fs::path taken;  // what stands at the new name
        bool isLink;
        std::function<void()> act;
        std::string says;
    };
    const Row table[] = {
        {"folder onto a link", workspace / "Taken", true, renameFolder,
         "Failed to rename folder 'Pad'\n'Taken' " + link + "\nThe folder was not renamed."},
        {"folder onto an unlisted file", workspace / "Taken", false, renameFolder,
         "Failed to rename folder 'Pad'\n'Taken' " + unlisted + "\nThe folder was not renamed."},
        {"preset onto a link", workspace / "Pad" / "calm.zvp2", true, renamePreset,
         "Failed to rename preset\n'Pad/calm.zvp2' " + link + "\nThe preset was not renamed."},
        {"preset onto an unlisted file", workspace / "Pad" / "calm.zvp2", false, renamePreset,
         "Failed to rename preset\n'Pad/calm.zvp2' " + unlisted + "\nThe preset was not renamed."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        if (row.isLink) fs::create_symlink(outside / "kept.zvp2", row.taken);
        else writeFile(row.taken, readFile(workspace / "Pad" / "Morning Haze.zvp2"));
        const std::vector<std::string> here = treeOf(workspace), there = treeOf(outside);
        const std::string rows = indexRows();
        row.act();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("rename_onto_") + row.what + ".png"));
        EXPECT_EQ(treeOf(workspace), here) << "the workspace changed";
        EXPECT_EQ(treeOf(outside), there) << "what the link leads to changed";
        EXPECT_EQ(indexRows(), rows) << "the index changed";
        fs::remove(row.taken);
    }
}

// A click on a listed preset whose file cannot be read: the box says why, by the file's path in the library,
// and the preset loaded before stays loaded.
TEST_F(LibraryFailureWindow, ALoadOfAPresetWhoseFileCannotBeReadSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Morning Haze"));
    const fs::path pad = workspace / "Pad";
    struct Row {
        const char* what;
        const char* preset;
        std::function<void(const fs::path&)> spoil;
        std::string says;
    };
    const Row table[] = {
        {"no permission", "Slow Tide", [](const fs::path& file) { fs::permissions(file, fs::perms::none); },
         "Failed to load preset\nThe file 'Pad/Slow Tide.zvp2' cannot be read: Permission denied."},
        {"removed since the listing", "Analog Strings", [](const fs::path& file) { fs::remove(file); },
         "Failed to load preset\nThe file 'Pad/Analog Strings.zvp2' cannot be read: No such file or directory."},
        {"damaged", "Warm Blanket", [](const fs::path& file) { writeFile(file, "{ not a preset"); },
         "Failed to load preset\nThe file 'Pad/Warm Blanket.zvp2' holds no preset: it is damaged, or not a preset file."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        row.spoil(pad / (std::string(row.preset) + ".zvp2"));
        {
            const AsAnOrdinaryUser user;  // the load runs on this thread
            ASSERT_NO_FATAL_FAILURE(clickPreset(row.preset));
            ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("load_of_an_unreadable_file_") + row.what + ".png"));
        }
        EXPECT_EQ(std::string(core->getBank()->getWorkingPreset(-1)->getName()), "Morning Haze");
    }
    fs::permissions(pad / "Slow Tide.zvp2", fs::perms::owner_all);
}

// IMPORT of an archive with entries that would be written outside the folder it makes: refused whole, and the
// box names the first such entry, why, and how many more there were. Nothing comes in.
TEST_F(LibraryFailureWindow, AnArchiveRefusedWholeNamesTheEntryAndWhy) {
    const std::string preset = readFile(workspace / "Pad" / "Warm Blanket.zvp2");
    // As another tool writes them: the program's own writer makes no such names.
    const auto rawZip = [&](const fs::path& path, const std::vector<std::string>& names) {
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const std::string& name : names)
            ASSERT_GE(zip_file_add(z, name.c_str(), zip_source_buffer(z, preset.data(), preset.size(), 0), ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(z), 0);
    };
    ASSERT_NO_FATAL_FAILURE(rawZip(incoming / "Climb.zwzip", {"Good.zvp2", "../Evil.zvp2"}));
    ASSERT_NO_FATAL_FAILURE(rawZip(incoming / "Deep.zvp.zip", {"../One.zvp2", "Good.zvp2", "sub/../../Two.zvp2", "../../Three.zvp2"}));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    struct Row {
        const char* archive;
        std::string says;
    };
    const Row table[] = {
        {"Climb.zwzip", "Error: Failed to import workspace file\n"
                        "the archive's entry '../Evil.zvp2' names a place outside the folder it unpacks into."},
        {"Deep.zvp.zip", "Error: Failed to import workspace file\n"
                         "the archive's entry '../One.zvp2' names a place outside the folder it unpacks into (2 more entries refused)."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.archive);
        ASSERT_NO_FATAL_FAILURE(selectFolder("Pad"));
        const std::vector<std::string> here = treeOf(workspace);
        const std::string rows = indexRows();
        picked = {(incoming / row.archive).string()};
        press(PresetManager::kImportTag);
        ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("archive_refused_") + row.archive + ".png"));
        browser->getOperations()->rescan().wait();
        EXPECT_EQ(treeOf(workspace), here) << "the workspace changed";
        EXPECT_EQ(indexRows(), rows) << "the index changed";
        EXPECT_FALSE(fs::exists(workspace / "Evil.zvp2") || fs::exists(workspace / "One.zvp2") || fs::exists(workspace / "Two.zvp2"));
    }
}

// A folder of the library the user cannot open (a disk's lost+found, made by root): the import says why.
TEST_F(LibraryFailureWindow, AnImportIntoAFolderThatCannotBeOpenedSaysWhy) {
    fs::create_directories(workspace / "lost+found");
    ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    fs::permissions(workspace / "lost+found", fs::perms::none);
    writeFile(incoming / "Good.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(selectFolder("lost+found"));
    const AsAnOrdinaryUser user;
    picked = {(incoming / "Good.zvp2").string()};
    press(PresetManager::kImportTag);
    ASSERT_NO_FATAL_FAILURE(expectBox({"Failed import presets into selected directory\n"
                                       "The folder 'lost+found' cannot be opened: Permission denied.\n'Good.zvp2' was not imported."},
                                      "import_into_an_unreadable_folder.png"));
    fs::permissions(workspace / "lost+found", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(workspace / "lost+found"));
}

// A folder the user may not write (made so by root, read and entered by all): PASTE, IMPORT, NEW preset and
// NEW folder each say it failed and why, and write nothing. The paste stops at the first preset it copies,
// and names the one deleted since the copy that it passed over before it.
TEST_F(LibraryFailureWindow, EveryWriteIntoAFolderTheUserMayNotWriteSaysWhy) {
    writeFile(incoming / "Good.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(copyThenDelete({"Analog Strings", "Slow Tide"}, "Analog Strings"));
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    const fs::path keys = workspace / "Keys";
    const std::vector<std::string> before = treeOf(keys);
    const std::string rows = indexRows();
    fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string denied = ": Permission denied.\n";
    {
        const AsAnOrdinaryUser user;
        press(PresetManager::kPastePresetsTag);
        ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to paste preset(s)\ncannot create a temporary file in " + keys.string() + denied +
                                               "The paste stopped at 'Slow Tide': its copy could not be written, so it was not pasted.\n"
                                               "Not pasted: 'Analog Strings': it was deleted since the copy."},
                                          "paste_into_a_folder_not_to_be_written.png"));
        picked = {(incoming / "Good.zvp2").string()};
        press(PresetManager::kImportTag);
        ASSERT_NO_FATAL_FAILURE(expectBox({"Failed import presets into selected directory\ncannot create a temporary file in " +
                                           keys.string() + denied + "'Good.zvp2' was not imported."},
                                          "import_into_a_folder_not_to_be_written.png"));
        press(PresetManager::kCreatePresetTag);
        ASSERT_NO_FATAL_FAILURE(enterName("Fresh"));
        ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to save preset 'Fresh'\ncannot create a temporary file in " + keys.string() + denied +
                                           "Its file could not be written; the preset was not saved."},
                                          "new_preset_in_a_folder_not_to_be_written.png"));
        press(PresetManager::kCreateFolderTag);
        ASSERT_NO_FATAL_FAILURE(enterName("Sub"));
        ASSERT_NO_FATAL_FAILURE(expectBox({"Failed to create folder 'Sub'\ncannot make the folder " + (keys / "Sub").string() + denied +
                                           "The folder was not created."},
                                          "new_folder_in_a_folder_not_to_be_written.png"));
    }
    fs::permissions(keys, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(treeOf(keys), before);
    EXPECT_EQ(indexRows(), rows);
}

// The listed folder removed from outside since the listing (Keys, shown and selected, one of its presets
// loaded): every action that writes into it is refused alike, with a box that says the folder cannot be
// opened and why, and none makes it again; the index stays as it was.
TEST_F(LibraryFailureWindow, EveryWriteIntoAFolderRemovedSinceTheListingIsRefusedAlike) {
    writeFile(incoming / "Good.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Slow Tide"));
    press(PresetManager::kCopyPresetsTag);
    ASSERT_NO_FATAL_FAILURE(selectFolder("Lead"));
    press(PresetManager::kCopyFolderTag);
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    const std::string loaded = browser->getPresetRows().front().name;
    ASSERT_NO_FATAL_FAILURE(selectPreset(loaded));
    ASSERT_TRUE(pumpUntil([&] { return core->getBank()->getWorkingPreset(-1)->getName() == loaded; }));
    fs::remove_all(workspace / "Keys");
    const std::vector<std::string> before = treeOf(workspace);
    const std::string rows = indexRows();

    const std::string gone = "The folder 'Keys' cannot be opened: No such file or directory.";
    struct Row {
        const char* action;
        std::function<void()> act;      // the clicks up to the box
        std::vector<std::string> says;  // the box, or the quick-save panel's message
    };
    const Row table[] = {
        {"IMPORT",
         [&] {
             picked = {(incoming / "Good.zvp2").string()};
             press(PresetManager::kImportTag);
         },
         {"Failed import presets into selected directory\n" + gone + "\n'Good.zvp2' was not imported."}},
        {"PASTE presets", [&] { press(PresetManager::kPastePresetsTag); }, {"Failed to paste preset(s)\n" + gone + "\nNothing was pasted."}},
        {"PASTE folder", [&] { press(PresetManager::kPasteFolderTag); }, {"Failed to paste folder 'Lead'\n" + gone + "\nNothing was pasted."}},
        {"NEW folder", [&] { press(PresetManager::kCreateFolderTag); enterName("fresh"); },
         {"Failed to create folder 'fresh'\n" + gone + "\nThe folder was not created."}},
        {"NEW preset", [&] { press(PresetManager::kCreatePresetTag); enterName("fresh"); },
         {"Failed to save preset 'fresh'\n" + gone + "\nThe preset was not saved."}},
        // SAVE over the loaded preset's file, not asked first.
        {"SAVE",
         [&] {
             core->getConfig()->confirmSavingChanges = 0;
             core->getConfig()->save();
             OnPresetParameterChangedEvent changed(41, 0.5f);
             core->getEventBus()->publish(&changed);
             idle(5);
             press(PresetManager::kSavePresetTag);
         },
         {"Failed to save preset\n" + gone}},
        {"quick-save",
         [&] {
             QuickPresetSaveDialog* panel = openQuickSave();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getNameField());
             erase(40);
             type("quick");
             clickView(panel->getSaveButton());
             idle(100);
             // The panel is the box here: it stays and says why.
             EXPECT_TRUE(panel->isOpen()) << "the panel closed";
             EXPECT_EQ(panel->getMessageLabel()->getText(), gone + "\nThe preset was not saved.");
             writePng(picture(), "removed_folder_quick-save.png");
             clickView(panel->getCancelButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
         },
         {}},
        {"INIT",
         [&] {
             // INIT makes a preset file in the folder only when set not to reset the loaded preset.
             core->getConfig()->applyInitToCurrent = 0;
             core->getConfig()->save();
             clickView(gui->getSection(0)->getKickButton(CmnGUI::kInit));
         },
         {"Failed to save preset 'init'\n" + gone + "\nThe preset was not saved."}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.action);
        ASSERT_NO_FATAL_FAILURE(selectFolder("Keys"));
        row.act();
        if (HasFatalFailure()) return;
        if (!row.says.empty()) {
            ASSERT_NO_FATAL_FAILURE(expectBox(row.says, std::string("removed_folder_") + row.action + ".png"));
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(workspace / "Keys"))) << "the folder was made again";
        EXPECT_EQ(treeOf(workspace), before) << "the workspace changed";
        EXPECT_EQ(indexRows(), rows) << "the index changed";
    }
}

// A paste of two presets and an import of two files into a listed folder on a small disk with room for one
// of them: the first comes in and is listed, the second stops the action with the full disk's cause, and
// the folder's count in the tree follows what the list holds by the time the box shows.
TEST_F(LibraryFailureWindow, AWriteStoppedByAFullDiskLeavesTheFolderCountAsListed) {
    writeFile(incoming / "First.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    writeFile(incoming / "Second.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    struct Row {
        const char* action;
        std::function<void()> act;  // the clicks up to the box, Tiny selected
        std::string says;           // the stop's line, then what came in
    };
    const Row table[] = {
        {"PASTE",
         [&] {
             ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
             ASSERT_NO_FATAL_FAILURE(selectPreset("Analog Strings"));
             ASSERT_NO_FATAL_FAILURE(controlClick("Glass Cathedral"));
             press(PresetManager::kCopyPresetsTag);
             ASSERT_NO_FATAL_FAILURE(selectFolder("Tiny"));
             press(PresetManager::kPastePresetsTag);
         },
         "The paste stopped at 'Glass Cathedral': its copy could not be written, so it was not pasted."},
        {"IMPORT",
         [&] {
             ASSERT_NO_FATAL_FAILURE(selectFolder("Tiny"));
             picked = {(incoming / "First.zvp2").string(), (incoming / "Second.zvp2").string()};
             press(PresetManager::kImportTag);
         },
         "Not imported: Second.zvp2; 1 of 2 picked files were imported."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.action);
        // Tiny listed, empty, then a small disk over it with room for one preset file (four pages) alone.
        fs::create_directories(workspace / "Tiny");
        ASSERT_NO_FATAL_FAILURE(rescan());
        ASSERT_GE(folderRow("Tiny"), 0);
        if (const std::string why = mounts.tmpfs(workspace / "Tiny", "size=128k"); !why.empty()) GTEST_SKIP() << why;
        {
            const std::string page(4096, 'x');
            std::ofstream filler(workspace / "Tiny" / ".filler", std::ios::binary);
            struct statvfs disk {};
            while (::statvfs((workspace / "Tiny").c_str(), &disk) == 0 && disk.f_bavail * disk.f_bsize > 4 * 4096) {
                filler.write(page.data(), std::streamsize(page.size()));
                filler.flush();
            }
            ASSERT_EQ(disk.f_bavail * disk.f_bsize, 4u * 4096u);
        }
        row.act();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) == 0 && !box->getMessage().empty(); }))
            << "no box";
        const std::string message = box->getMessage();
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        EXPECT_NE(message.find(row.says), std::string::npos) << message;
        const int32_t tiny = folderRow("Tiny");
        ASSERT_GE(tiny, 0);
        const BrowserFolder& shown = browser->getFolderDelegate()->getRows()[size_t(tiny)];
        EXPECT_EQ(shown.presetCount, 1) << "the tree shows " << shown.label << " beside the listed preset";
        EXPECT_EQ(browser->getPresetRows().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(expectBox({row.says}, std::string("full_disk_count_") + row.action + ".png"));
        mounts.undo();
        fs::remove_all(workspace / "Tiny");
        ASSERT_NO_FATAL_FAILURE(rescan());
    }
}

// RESCAN with a folder of the library that it cannot read: the box names the folder.
TEST_F(LibraryFailureWindow, ARescanSaysWhichFoldersItCouldNotRead) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    fs::permissions(workspace / "Keys", fs::perms::none);
    {
        const AsAnOrdinaryUser user;  // the rescan's thread, started by this one, takes its capabilities
        press(PresetManager::kRescanTag);
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && box->getMessage().find("could not read") != std::string::npos; }))
            << "no box names the folder; the last one says: " << box->getMessage();
    }
    fs::permissions(workspace / "Keys", fs::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(expectBox({"The rescan could not read the folder 'Keys': what it holds may be missing from the library."},
                                      "rescan_of_an_unreadable_folder.png"));
    // Readable again, the next rescan has nothing to say.
    ASSERT_NO_FATAL_FAILURE(rescan());
}

}  // namespace
}  // namespace zelvo::test
