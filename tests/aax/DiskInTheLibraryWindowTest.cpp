// A disk mounted on a folder of the library (a USB disk with an ext4 file system), used in the real editor
// window: DELETE puts a preset into the trash at the top of that disk, inside the library folder, and RESCAN
// lists nothing of that trash, so the preset does not come back; the user's own folders named as a trash, on
// the home folder's disk, are listed with their presets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/PresetManager.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "formats/aax/Zelvo_GUI.h"
#include "library/BrowserOperations.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibButton = 4;

struct DiskInTheLibraryWindow : BrowserWindowRig {
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        usb = workspace / "Usb";
        if (const std::string refused = mounts.ext4(usb, scope.root() / "usb.img"); !refused.empty()) GTEST_SKIP() << refused;
        for (const auto& entry : fs::directory_iterator(workspace / "Pad")) fs::copy(entry.path(), usb / entry.path().filename());
        // Made by the user (with NEW, or a file manager) on the home folder's disk.
        for (const char* folder : {".Trash", ".Trash-0"}) {
            fs::create_directories(workspace / folder);
            fs::copy(workspace / "Pad" / "Warm Blanket.zvp2", workspace / folder / "Kept.zvp2");
        }
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickView(gui->getSection(0)->getOnOffButton(kLibButton));
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    void TearDown() override {
        // The index and the editor let go of the disk before it goes.
        closeEditor();
        plugin.reset();
        mounts.undo();
        BrowserWindowRig::TearDown();
    }

    // The index's rows of folders whose path begins so.
    std::string foldersLike(const std::string& pattern) {
        return indexValue(database, "SELECT COUNT(*) FROM aax_dir_tree WHERE is_factory = 0 AND path LIKE '" + pattern + "'");
    }

    Mounts mounts;
    fs::path usb;  // the disk's top, a folder of the workspace
};

TEST_F(DiskInTheLibraryWindow, ADeletedPresetStaysInTheDisksTrashAndTheUsersTrashNamedFoldersAreListed) {
    ASSERT_NO_FATAL_FAILURE(rescan());
    ASSERT_NO_FATAL_FAILURE(openFolder("Usb", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Warm Blanket"));
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kDeletePresetsTag));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    const fs::path trashed = usb / ".Trash-0" / "files" / "Warm Blanket.zvp2";
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(trashed) && rowNamed("Warm Blanket") < 0; }))
        << "not in the disk's trash, or still listed; the box: '" << box->getMessage() << "'";
    EXPECT_FALSE(fs::exists(usb / "Warm Blanket.zvp2"));

    ASSERT_NO_FATAL_FAILURE(rescan());
    ASSERT_NO_FATAL_FAILURE(openFolder("Usb", 5));
    EXPECT_LT(rowNamed("Warm Blanket"), 0) << "the deleted preset came back";
    EXPECT_EQ(presetId("Usb", "Warm Blanket"), "<none>");
    EXPECT_EQ(foldersLike("Usb/.Trash%"), "0") << "the disk's trash is listed";
    EXPECT_TRUE(fs::exists(trashed)) << "the rescan touched the trash";
    for (const char* folder : {".Trash", ".Trash-0"}) {
        EXPECT_GE(folderRow(folder), 0) << folder << " is not in the folder tree";
        EXPECT_NE(presetId(folder, "Kept"), "<none>") << folder;
    }
    for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    writePng(picture(), "disk_in_the_library_after_rescan.png");
}

}  // namespace
}  // namespace zelvo::test
