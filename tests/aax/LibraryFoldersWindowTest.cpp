// The preset library's folders in the real editor window, as a user keeps them: hidden folders of the
// user's whose names look like the staging folders an import works in stay, with everything in them,
// through RESCAN and IMPORT; and an archive IMPORT into a folder on a FUSE file system (a network share,
// a synced folder), whose renameat2 takes no flags, brings every preset in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "formats/aax/Zelvo_GUI.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/kit/ZipWriter.h"
#include "support/NoRenameFlags.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kArchivePresets = 60;

struct LibraryFoldersWindow : BrowserWindowRig {
    fs::path incoming;
    std::vector<std::string> nextPick;
    int picks = 0;

    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        incoming = scope.root() / "incoming";
        fs::create_directories(incoming);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) {
            ++picks;
            return std::exchange(nextPick, {});
        });
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        BrowserWindowRig::TearDown();
    }

    RescanWorkspaceThread& rescan() { return browser->getOperations()->rescan(); }
    fs::path aPadPreset() {
        for (const auto& entry : fs::directory_iterator(workspace / "Pad"))
            if (entry.path().extension() == ".zvp2") return entry.path();
        return {};
    }
    // RESCAN clicked; returns once it has ended and its box has gone.
    void rescanByHand() {
        clickView(browser->getKickButton(PresetManager::kRescanTag));
        ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning() && !box->isVisible(); })) << box->getMessage();
    }
    // IMPORT of the file clicked; returns the box that reports it, answered.
    std::string importReport(const fs::path& file) {
        nextPick = {file.string()};
        picks = 0;
        clickView(browser->getKickButton(PresetManager::kImportTag));
        EXPECT_TRUE(pumpUntil([&] { return picks == 1; })) << "IMPORT did not ask for files";
        // Behind the rescan's progress box.
        EXPECT_TRUE(pumpUntil([&] {
            return !rescan().isRunning() && box->isVisible() && box->getMessage().find("Failed") != std::string::npos;
        })) << "IMPORT showed no report: " << box->getMessage();
        const std::string told = box->getMessage();
        if (box->isVisible() && box->getButton(0)) {
            clickView(box->getButton(0));
            EXPECT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
        }
        return told;
    }
    // 60 presets in a legacy preset archive and one broken file, which the import names in its report.
    fs::path archiveOfSixty() {
        const std::string bytes = readFile(aPadPreset());
        kit::ZipWriter zip;
        for (size_t i = 0; i < kArchivePresets; ++i) zip.addBytes("Glass " + std::to_string(100 + i) + ".zvp2", bytes);
        zip.addBytes("Broken.zvp2", "{ not a preset");
        const fs::path archive = incoming / "Sixty.zvp.zip";
        EXPECT_TRUE(zip.write(archive.string()));
        return archive;
    }
    size_t listedOf(const std::string& folder, size_t count, const std::string& prefix) {
        size_t listed = 0;
        for (size_t i = 0; i < count; ++i) listed += presetId(folder, prefix + std::to_string(100 + i)) != "<none>";
        return listed;
    }
};

// The user's hidden folders that look like staging folders, each with presets and a note, in the
// library's root and in a subfolder: RESCAN, and an IMPORT into that subfolder, leave every file of them.
TEST_F(LibraryFoldersWindow, RescanAndImportKeepTheUsersFoldersThatLookLikeStaging) {
    const char* lookAlikes[] = {".old-staging-backup", ".my-staging-folder", ".x-staging-abcdef", ".import-staging-abc123"};
    const std::string preset = readFile(aPadPreset());
    std::vector<fs::path> kept;
    auto makeLookAlikes = [&](const fs::path& parent) {
        for (const char* name : lookAlikes) {
            fs::create_directories(parent / name / "Older");
            writeFile(parent / name / "Mine.zvp2", preset);
            writeFile(parent / name / "Older" / "Notes.txt", "what I changed");
            kept.push_back(parent / name / "Mine.zvp2");
            kept.push_back(parent / name / "Older" / "Notes.txt");
        }
    };
    makeLookAlikes(workspace);
    makeLookAlikes(workspace / "Pad");
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));

    ASSERT_NO_FATAL_FAILURE(rescanByHand());
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << "RESCAN removed " << file;

    // The import sweeps the folder it imports into (made again here, had the rescan taken them).
    kept.clear();
    makeLookAlikes(workspace / "Pad");
    const std::string told = importReport(archiveOfSixty());
    EXPECT_NE(told.find("Failed import preset Broken into selected directory"), std::string::npos) << told;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << "IMPORT removed " << file;
    EXPECT_EQ(listedOf("Pad/Sixty", kArchivePresets, "Glass "), kArchivePresets);
}

// The folder the archive comes into is on a FUSE file system (or, where the test cannot mount one, the
// process's renameat2 refuses every flag as such a file system does): the import brings all 60 presets
// in, listed, and leaves no staging folder.
TEST_F(LibraryFoldersWindow, AnArchiveImportIntoAFolderOnAFuseFileSystemBringsEveryPresetIn) {
    const fs::path aside = scope.root() / "pad-aside";
    fs::copy(workspace / "Pad", aside, fs::copy_options::recursive);
    NoRenameFlags share(workspace / "Pad", aside, ZELVO_NO_RENAME_FLAGS_LIBRARY);
    if (!share.onHere()) return;
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));

    const std::string told = importReport(archiveOfSixty());
    EXPECT_EQ(told.find("Failed to import"), std::string::npos) << told;
    EXPECT_NE(told.find("Failed import preset Broken into selected directory"), std::string::npos) << told;
    EXPECT_EQ(listedOf("Pad/Sixty", kArchivePresets, "Glass "), kArchivePresets);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(workspace / "Pad"))
        if (entry.path().filename().string().find("-staging-") != std::string::npos ||
            entry.path().filename().string() == ".zelvo-staging")
            left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    closeEditor();
    share.undo();
}

}  // namespace
}  // namespace zelvo::test
