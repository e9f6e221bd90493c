// The whole editor in a real X window, used as a user does: every failure a box tells comes with its cause,
// and a box after an action that the lock stopped part-way says what was done and what was not, as the
// files and the index show it. Screenshots of the boxes land in the test's temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "library/BrowserText.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/BusyOnNthRead.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";

struct FailureCauseWindow : BrowserWindowRig {
    fs::path in;          // where the file chooser's answers point
    std::string picked;   // the file chooser's answer
    EditPresetInfoSectionDialog* info = nullptr;
    TextEditDialog* text = nullptr;

    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        in = scope.root() / "incoming";
        fs::create_directories(in);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) { return std::vector<std::string>{picked}; });
        ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
        info = dynamic_cast<EditPresetInfoSectionDialog*>(gui->getSection(EditPresetInfoSectionDialog::kSectionId));
        text = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
        ASSERT_TRUE(info && text);
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        BrowserWindowRig::TearDown();
    }

    // The box that came: its text, once it has stayed through many idle passes; a picture of the window
    // with it is written under shot. Empty when no box came by the time the action was over (settled).
    std::string boxThatStays(const std::string& shot, const std::function<bool()>& settled = [] { return false; }) {
        if (!pumpUntil([&] { return box->isVisible() || settled(); })) return "<neither a box nor the end of the action>";
        idle(100);
        if (!box->isVisible() && settled()) return std::string();
        if (!box->isVisible()) return "<closed by itself>";
        writePng(picture(), shot);
        return box->getMessage();
    }
    // The box answered with its last button: Cancel of a Retry/Cancel box, else Ok.
    void answer() {
        if (!box->isVisible()) return;
        clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) != 0 ? 1 : 0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "the box does not close";
        idle(5);
    }
    // What EXPORT's menu does with the user's pick of the format.
    void exportAs(int32_t format) {
        COptionMenu* menu = browser->getOptionMenu(PresetManager::kExportMenuTag);
        ASSERT_NE(menu, nullptr);
        menu->setCurrent(format);
        menu->valueChanged();
    }
    void openInfo() {
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kEditInfoTag));
        ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); })) << "INFO opened no dialog";
    }
    std::string fileAuthor(const std::string& name) {
        std::unique_ptr<Preset> preset = readPresetFile((workspace / "Pad" / (name + ".zvp2")).string(), *core->getBank());
        return preset ? preset->getAuthor() : "<unreadable>";
    }
    std::string indexAuthor(const std::string& name) {
        return indexValue(database, "SELECT m.value FROM aax_preset p JOIN aax_dir_tree d ON p.dir_id = d.id JOIN "
                                    "aax_preset_metadata pm ON pm.preset_id = p.id JOIN aax_metadata m ON m.id = "
                                    "pm.metadata_id WHERE m.type = 1 AND d.path = 'Pad' AND d.is_factory = 0 AND p.name = '" +
                                        name + "'");
    }
};

// A file the user picked, or the folder an export goes into, that is not there: the box keeps its first
// line and says the cause in the system's words, for every reader and writer of a picked path.
TEST_F(FailureCauseWindow, AMissingFileOrFolderIsToldWithItsCause) {
    const fs::path nowhere = scope.root() / "nowhere";
    const std::string noFolder = "cannot create a temporary file in " + nowhere.string() + ": No such file or directory.";
    const std::string gone = "cannot be opened: No such file or directory.";
    struct Row {
        const char* what;
        std::function<void()> act;
        std::string told;
        std::function<void()> afterwards;
    };
    const std::vector<Row> rows = {
        {"IMPORT of a preset",
         [&] {
             picked = (in / "Gone.zvp2").string();
             press(PresetManager::kImportTag);
         },
         "Failed import presets into selected directory\nThe file 'Gone.zvp2' " + gone + "\n'Gone.zvp2' was not imported.",
         [&] { EXPECT_FALSE(fs::exists(workspace / "Pad" / "Gone.zvp2")); }},
        {"IMPORT of a legacy bank",
         [&] {
             picked = (in / "Gone.zvk").string();
             press(PresetManager::kImportTag);
         },
         "Failed import bank Gone into selected directory\nThe file 'Gone.zvk' " + gone + "\n'Gone.zvk' was not imported.",
         [&] { EXPECT_FALSE(fs::exists(workspace / "Pad" / "Gone")); }},
        {"IMPORT of a packed folder",
         [&] {
             picked = (in / "Gone.zwzip").string();
             press(PresetManager::kImportTag);
         },
         "Failed import presets into selected directory\nThe file 'Gone.zwzip' " + gone + "\n'Gone.zwzip' was not imported.",
         [&] { EXPECT_FALSE(fs::exists(workspace / "Pad" / "Gone.zwzip")); }},
        {"EXPORT as files", [&] { picked = (nowhere / "Pad").string(); exportAs(0); },
         "Error: Failed to export presets.\n" + noFolder, [] {}},
        {"EXPORT as packed patches", [&] { picked = (nowhere / "Pad").string(); exportAs(1); },
         "Error: Failed to export presets.\n" + noFolder, [] {}},
        {"EXPORT as legacy presets", [&] { picked = (nowhere / "Pad").string(); exportAs(2); },
         "Error: Failed to export presets.\n" + noFolder, [] {}},
        {"EXPORT as a legacy bank", [&] { picked = (nowhere / "Pad").string(); exportAs(3); },
         "Failed to export bank 'Pad'\n" + noFolder, [] {}},
        {"EXPORT of a legacy bank as a legacy bank",
         [&] {
             Bank legacy;
             legacy.initPresets();
             legacy.copyDefaultsFrom(*core->getBank());
             ASSERT_TRUE(legacy.saveLegacyBank((workspace / "Old.zvk").string()));
             ASSERT_NO_FATAL_FAILURE(rescan());
             selectFolder(folderRow("Old.zvk") >= 0 ? "Old.zvk" : "Old");
             picked = (nowhere / "Old").string();
             exportAs(3);
         },
         "Failed to export bank 'Old.zvk'\n" + noFolder, [&] { selectFolder("Pad"); }},
        {"INFO's icon",
         [&] {
             selectPreset("Warm Blanket");
             openInfo();
             picked = (in / "Gone.png").string();
             clickView(info->getKickButton(EditPresetInfoSectionDialog::kImportIcon));
         },
         "Error: Failed to detect file attributes.\nThe file 'Gone.png' " + gone,
         [&] {
             EXPECT_TRUE(info->isVisible()) << "the details dialog went with the box";
             EXPECT_EQ(info->getIconText(), "") << "the dialog took an icon from nowhere";
             clickView(info->getKickButton(EditPresetInfoSectionDialog::kCancel));
             EXPECT_TRUE(pumpUntil([&] { return !info->isVisible(); }));
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(boxThatStays("cause_missing_" + std::to_string(n++) + ".png"), row.told);
        ASSERT_NO_FATAL_FAILURE(answer());
        row.afterwards();
        EXPECT_FALSE(fs::exists(nowhere)) << "a missing folder was made";
    }
}

// Another instance takes the lock for one statement of the action, each statement in turn (the statements
// counted on a run with the lock free): when the action stops part-way, its box says the lock and what the
// action did before it stopped, in words that match the folders, the files and the index after it.
struct LockedStepWindow : FailureCauseWindow {
    // Every connection to the index, the editor's own from its start, goes through the lock's stand-in.
    BusyOnNthRead busy;
};

TEST_F(LockedStepWindow, AnActionTheLockStopsPartWaySaysWhatWasDone) {
    const std::vector<std::string> several = {"Glass Cathedral", "Morning Haze", "Slow Tide", "Vowel Choir"};
    struct Row {
        const char* what;
        // Before the lock is armed: what leads up to the click that runs the action (n: the walk's step).
        std::function<void(int n)> prepare;
        // The click that runs the action, and whether the action is over (its dialog gone, or its refusal
        // said in the dialog).
        std::function<void()> act;
        std::function<bool()> settled;
        // Read from the data after step n: what a box of the lock must say besides it (empty: nothing more),
        // and how far the action got.
        std::function<std::string(int n, std::string& outcome)> expected;
        // The outcomes that the walk must meet with the lock's box.
        std::set<std::string> stops;
    };
    const std::vector<Row> rows = {
        {"NEW folder",
         [&](int n) {
             selectFolder("Pad");
             press(PresetManager::kCreateFolderTag);
             ASSERT_TRUE(pumpUntil([&] { return text->isVisible(); }));
             erase(40);
             type("Made " + std::to_string(n));
             ASSERT_TRUE(pumpUntil([&] { return text->getButton(0)->getMouseEnabled(); }));
         },
         [&] { clickView(text->getButton(0)); },
         [&] { return !text->isVisible() || !text->getErrorLabel()->getText().empty(); },
         [&](int n, std::string& outcome) {
             const std::string name = "Made " + std::to_string(n);
             const bool onDisk = fs::is_directory(workspace / "Pad" / name);
             const bool listed = indexValue(database, "SELECT id FROM aax_dir_tree WHERE is_factory = 0 AND path = 'Pad/" +
                                                          name + "'") != "<none>";
             EXPECT_EQ(onDisk, listed) << name << ": the disk and the index disagree";
             // Not made: the lock's "try later" says all there is to say.
             if (!onDisk) {
                 outcome = "not created";
                 return std::string();
             }
             // Made, but not in the tree on the screen: the user would make it again.
             if (folderRow(name) < 0) {
                 outcome = "created, not shown";
                 return "The folder '" + name + "' was created; a rescan shows it in the list.";
             }
             outcome = "created and shown";
             return std::string();
         },
         {"not created", "created, not shown"}},
        {"INFO's OK on several presets",
         [&](int n) {
             selectFolder("Pad");
             openFolder("Pad", 6);
             // The four selected, the loaded preset not among them.
             selectPreset("Warm Blanket");
             for (const std::string& name : several) controlClick(name);
             controlClick("Warm Blanket");
             openInfo();
             clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
             erase(40);
             type("writer " + std::to_string(n));
         },
         [&] { clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk)); },
         [&] { return !info->isVisible(); },
         [&](int n, std::string& outcome) {
             const std::string author = "writer " + std::to_string(n);
             std::vector<std::string> changed, unchanged;
             for (const std::string& name : several) {
                 const bool inFile = fileAuthor(name) == author, inIndex = indexAuthor(name) == author;
                 EXPECT_EQ(inFile, inIndex) << name << ": the file and the index disagree";
                 (inFile ? changed : unchanged).push_back(name);
             }
             if (unchanged.empty()) {
                 outcome = "all changed";
                 return std::string();
             }
             if (changed.empty()) {
                 outcome = "none changed";
                 return std::string("The details of the selected presets were not changed.");
             }
             outcome = "part-way";
             return "The details of " + quotedNames(changed) + " were changed; those of " + quotedNames(unchanged) + " were not.";
         },
         {"none changed", "part-way"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One run with the lock free counts the statements; its action is done whole and says nothing.
        ASSERT_NO_FATAL_FAILURE(row.prepare(0));
        busy.arm(0);
        row.act();
        EXPECT_EQ(boxThatStays("cause_unlocked.png", row.settled), "");
        const int statements = busy.asked();
        std::string outcome;
        row.expected(0, outcome);
        EXPECT_TRUE(outcome == "created and shown" || outcome == "all changed") << outcome;
        std::set<std::string> stops;
        for (int n = 1; n <= statements; ++n) {
            SCOPED_TRACE("busy for statement " + std::to_string(n) + " of " + std::to_string(statements));
            ASSERT_NO_FATAL_FAILURE(row.prepare(n));
            busy.arm(n);
            row.act();
            std::string said = boxThatStays("cause_locked_" + std::to_string(&row - rows.data()) + "_" + std::to_string(n) + ".png",
                                            row.settled);
            // A refusal the dialog says on its own line, and keeps the dialog open for.
            if (said.empty() && text->isVisible()) said = text->getErrorLabel()->getText();
            busy.arm(0);
            const std::string expected = row.expected(n, outcome);
            if (said.find(kLocked) != std::string::npos) {
                stops.insert(outcome);
                EXPECT_NE(said.find(expected), std::string::npos) << "the box does not say \"" << expected << "\": " << said;
            }
            ASSERT_NO_FATAL_FAILURE(answer());
            if (info->isVisible()) clickView(info->getKickButton(EditPresetInfoSectionDialog::kCancel));
            if (text->isVisible()) clickView(text->getButton(1));
            idle(10);
        }
        for (const std::string& stop : row.stops) EXPECT_EQ(stops.count(stop), 1u) << "the lock never left it " << stop;
    }
}

}  // namespace
}  // namespace zelvo::test
