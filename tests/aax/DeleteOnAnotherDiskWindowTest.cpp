// DELETE in the real editor window, in a workspace the user moved to another disk and linked back under
// its name: a preset and a folder, each asked about and answered Yes as a user does, go to the trash at
// the top of that disk, restorable (the record names the path they came from); or, on a disk that keeps
// no trash, a box says which and why, and the files, the index and the list stay as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "formats/aax/Zelvo_GUI.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TrashRecord.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibButton = 4;

struct Disk {
    const char* name;
    bool mustTrash;  // false: a trash there is not required, a box that says why is as good
    std::function<std::string(Mounts&, const fs::path& source, const fs::path& point)> mount;
};

void PrintTo(const Disk& disk, std::ostream* out) { *out << disk.name; }

const Disk kDisks[] = {
    // A FUSE file system, as a network share or a synced folder.
    {"Fuse", true, [](Mounts& m, const fs::path& source, const fs::path& point) { return m.fuse(source, point); }},
    // A second tmpfs, a memory file system, which desktops keep no trash on.
    {"Tmpfs", false, [](Mounts& m, const fs::path&, const fs::path& point) { return m.tmpfs(point, "size=64m"); }},
};

class DeleteOnAnotherDiskWindow : public BrowserWindowRig, public ::testing::WithParamInterface<Disk> {
protected:
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The workspace moves while no instance holds its index, as a user moves it between sessions.
        plugin.reset();
        fs::create_directories(scope.root() / "disk-source");
        const std::string refused = GetParam().mount(mounts, scope.root() / "disk-source", top);
        if (!refused.empty()) GTEST_SKIP() << refused;
        const fs::path named = workspace.has_filename() ? workspace : workspace.parent_path();
        fs::copy(named, top / named.filename(), fs::copy_options::recursive);
        fs::remove_all(named);
        fs::create_directory_symlink(top / named.filename(), named);
        plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        core = plugin->getCore();
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickView(gui->getSection(0)->getOnOffButton(kLibButton));
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    void TearDown() override {
        // The index is let go before its disk.
        closeEditor();
        plugin.reset();
        mounts.undo();
        BrowserWindowRig::TearDown();
    }

    // The button pressed, and Yes to its question.
    void pressAndAnswerYes(int32_t tag) {
        ASSERT_NO_FATAL_FAILURE(press(tag));
        ASSERT_NO_FATAL_FAILURE(answerYes());
    }
    // The Retry/Cancel box of a failed action.
    bool retryBoxShown() { return box->isVisible() && (box->getButtonMask() & DialogButtons::Retry) != 0; }

    // What came of a DELETE of the item at original (a preset's file, or a folder with the file inside;
    // realOriginal: its real place, on the disk; inside holds bytes): it is in the disk's trash, restorable, and gone
    // from the index; or a box names it and says why, and the file and its row stay. gone() says whether
    // the index let it go, listed() whether the browser shows it; shot names the box's picture.
    void expectTrashedOrTold(const fs::path& original, const fs::path& realOriginal, const fs::path& inside,
                             const std::string& bytes, const std::string& named, const std::function<bool()>& gone,
                             const std::function<bool()>& listed, const std::string& shot) {
        ASSERT_TRUE(pumpUntil([&] { return retryBoxShown() || (!fs::exists(fs::symlink_status(original)) && gone()); }))
            << "DELETE neither trashed " << original << " nor said why; the box (" << (box->isVisible() ? "shown" : "hidden")
            << "): '" << box->getMessage() << "'";
        const fs::path trash = top / (".Trash-" + std::to_string(::geteuid()));
        if (!retryBoxShown()) {
            for (int i = 0; i < 50; ++i) gui->TimerWakeup();
            EXPECT_FALSE(box->isVisible()) << box->getMessage();
            const std::string name = realOriginal.filename().string();
            const fs::path item = trash / "files" / name;
            EXPECT_EQ(readFile(inside == original ? item : item / inside.filename()), bytes);
            EXPECT_EQ(fs::weakly_canonical(trashedFrom(trash, name, top)), realOriginal)
                << readFile(trash / "info" / (name + ".trashinfo"));
            EXPECT_TRUE(pumpUntil([&] { return !listed(); })) << "the browser still lists it";
            return;
        }
        EXPECT_FALSE(GetParam().mustTrash) << "a disk that keeps a trash refused: " << box->getMessage();
        const std::string message = box->getMessage();
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_NE(message.find("trash"), std::string::npos) << "no cause: " << message;
        for (int i = 0; i < 50; ++i) gui->TimerWakeup();
        writePng(picture(), shot);
        ASSERT_TRUE(retryBoxShown()) << "the box closed by itself";
        clickView(box->getButton(1));  // Cancel
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "Cancel does not close the box";
        EXPECT_EQ(readFile(inside), bytes);
        EXPECT_FALSE(gone()) << "the index let it go";
        EXPECT_TRUE(listed()) << "the browser no longer lists it";
        EXPECT_FALSE(fs::exists(trash / "files" / realOriginal.filename())) << "in the trash as well";
    }

    Mounts mounts;
    const fs::path top = scope.root() / "disk";
};

// The preset, then the folder: the second is tried whatever came of the first.
TEST_P(DeleteOnAnotherDiskWindow, APresetAndAFolderGoToTheTrashOfThatDiskOrABoxSaysWhyAndNothingChanges) {
    [&] {
        SCOPED_TRACE("DELETE preset");
        ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
        const fs::path file = workspace / "Pad" / "Warm Blanket.zvp2";
        const fs::path real = fs::canonical(file);
        ASSERT_EQ(real.string().rfind(top.string(), 0), 0u) << "not on the other disk: " << real;
        const std::string bytes = readFile(file);
        ASSERT_NE(presetId("Pad", "Warm Blanket"), "<none>");
        ASSERT_NO_FATAL_FAILURE(selectPreset("Warm Blanket"));
        ASSERT_NO_FATAL_FAILURE(pressAndAnswerYes(PresetManager::kDeletePresetsTag));
        expectTrashedOrTold(file, real, file, bytes, "Warm Blanket", [&] { return presetId("Pad", "Warm Blanket") == "<none>"; },
                            [&] { return rowNamed("Warm Blanket") >= 0; },
                            std::string("delete_on_") + GetParam().name + "_preset.png");
    }();
    [&] {
        SCOPED_TRACE("DELETE folder");
        ASSERT_NO_FATAL_FAILURE(selectFolder("Keys"));
        const fs::path folder = workspace / "Keys";
        const fs::path inside = folder / "Bell Keys.zvp2";
        const std::string bytes = readFile(inside);
        const std::string keysId = indexValue(database, "SELECT id FROM aax_dir_tree WHERE path = 'Keys' AND is_factory = 0");
        ASSERT_NE(keysId, "<none>");
        ASSERT_NO_FATAL_FAILURE(pressAndAnswerYes(PresetManager::kDeleteFolderTag));
        expectTrashedOrTold(folder, fs::canonical(folder), inside, bytes, "Keys",
                            [&] { return indexValue(database, "SELECT id FROM aax_dir_tree WHERE id = " + keysId) == "<none>"; },
                            [&] { return folderRow("Keys") >= 0; }, std::string("delete_on_") + GetParam().name + "_folder.png");
    }();
}

INSTANTIATE_TEST_SUITE_P(Disks, DeleteOnAnotherDiskWindow, ::testing::ValuesIn(kDisks),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

// A preset in a folder of a long name on a disk that keeps a trash, bound into that disk (no
// rename leaves it): GIO makes the trash at the disk's top, then gives up. The box gives GIO's reason where
// it shows it, ahead of the long path; the preset keeps its file and row; and the disk's top holds no
// trash folder the DELETE made.
class DeleteGivenUpOnAnotherDiskWindow : public DeleteOnAnotherDiskWindow {};

TEST_P(DeleteGivenUpOnAnotherDiskWindow, TheBoxShowsGiosReasonAndNoTrashFolderIsLeftAtTheDisksTop) {
    const std::string folderName = "Evening pads of a rather long name for the slow second movement";
    const std::string presetName = "Warm Blanket at evening";
    const fs::path folder = workspace / folderName, file = folder / (presetName + ".zvp2");
    fs::create_directories(folder);
    fs::copy_file(workspace / "Pad" / "Warm Blanket.zvp2", file);
    if (const std::string refused = mounts.bind(fs::canonical(folder)); !refused.empty()) GTEST_SKIP() << refused;
    const std::string bytes = readFile(file);
    ASSERT_NO_FATAL_FAILURE(rescan());
    ASSERT_NO_FATAL_FAILURE(openFolder(folderName, 1));
    ASSERT_NO_FATAL_FAILURE(selectPreset(presetName));
    const fs::path trash = top / (".Trash-" + std::to_string(::geteuid()));
    ASSERT_FALSE(fs::exists(trash));
    ASSERT_NO_FATAL_FAILURE(pressAndAnswerYes(PresetManager::kDeletePresetsTag));
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box; the preset: " << presetId(folderName, presetName);

    const std::string message = box->getMessage();
    const std::string head = "Failed to delete preset '" + presetName + "'", tail = "The preset was not deleted.";
    ASSERT_EQ(message.rfind(head + "\n", 0), 0u) << message;
    ASSERT_EQ(message.substr(message.rfind('\n') + 1), tail) << message;
    const std::string cause = message.substr(head.size() + 1, message.rfind('\n') - head.size() - 1);
    const std::string reason = "Cannot move it to the trash of its disk: Unable to trash file '" + presetName +
                               ".zvp2' across filesystem boundaries";
    EXPECT_EQ(cause.rfind(reason + " (", 0), 0u) << "not GIO's reason first: " << cause;
    EXPECT_NE(cause.find(file.string()), std::string::npos) << "the path is not named: " << cause;
    // The lines up to the reason's end are shown whole above the box's last line.
    EXPECT_TRUE(box->getMessageLabel()->fitsWhole(head + "\n" + cause.substr(0, cause.find(" across filesystem boundaries") + 29) +
                                                  "\n" + tail))
        << "the box cuts the line before the reason: " << cause;
    idle(20);
    writePng(picture(), "delete_given_up_on_another_disk.png");
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_NE(presetId(folderName, presetName), "<none>");
    EXPECT_FALSE(fs::exists(trash)) << "left at the disk's top: " << ::testing::PrintToString(fileNames(trash));
}

// On the disk that keeps a trash (FUSE).
INSTANTIATE_TEST_SUITE_P(Disks, DeleteGivenUpOnAnotherDiskWindow, ::testing::Values(kDisks[0]),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvo::test
