// The workspace rescan: completion, cancel half-way (the index stays exactly as it was), a workspace held
// by another instance, teardown while the worker runs, and the dots of the progress text.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "BrowserOperationsRig.h"
#include "GatedStorage.h"
#include "library/BrowserActions.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/kit/ZipWriter.h"
#include "support/TestMounts.h"

using zelvo::test::GatedStorage;
using zelvo::test::PanelRig;
namespace fs = std::filesystem;

namespace {

class RescanWorkspaceTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        open();
        gated.setWorkspace(bank.get(), workspace.string(), factory.string());
        writePreset("Pads/New.zvp2", "Ann");  // on disk, not yet indexed
    }
    MetadataStorage* getStorage() override { return &gated; }
    GatedStorage gated;
};

TEST_F(RescanWorkspaceTest, CompletedRescanIndexesNewFilesAndClosesTheBox) {
    gated.release();
    operations->rescanWorkspace();
    ASSERT_TRUE(operations->rescan().isRunning());
    EXPECT_EQ(dialogs.dialogIds.back(), RescanWorkspaceThread::kProgressDialog);
    EXPECT_EQ(dialogs.buttonSets.back(), DialogButtons::Cancel);
    operations->rescanWorkspace();  // a second request while running does nothing
    EXPECT_EQ(dialogs.dialogIds.size(), 1u);
    operations->rescan().wait();
    runIdle();
    EXPECT_FALSE(operations->rescan().isRunning());
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"New", "Warm"}));
    EXPECT_EQ(dialogs.closes, 1);
    EXPECT_FALSE(gated.isAbortRequested());
    EXPECT_GE(tableReloads, 1);
}

// What DELETE leaves at the top of a disk: the item in files/, its record in info/.
void writeTrashed(PanelRig& rig, const std::string& trash) {
    rig.writePreset(trash + "/files/Gone.zvp2", "Ann");
    rig.writePreset(trash + "/files/Old Pads/Gone Pad.zvp2", "Ann");
    std::ofstream(rig.workspace / trash / "info/Gone.zvp2.trashinfo") << "[Trash Info]\nPath=Gone.zvp2\n";
}

// On the home folder's disk the desktop keeps its trash in the data folder: a folder of the workspace named
// as a disk's trash is the user's, made with NEW or by a file manager, and listed with what it holds, by a
// RESCAN and by the rescan that ends an archive's IMPORT into it.
TEST_F(RescanWorkspaceTest, TrashNamedFoldersOnTheHomeDiskAreTheUsers) {
    writeTrashed(*this, ".Trash-0");
    writeTrashed(*this, ".Trash/0");
    const char* userFolders[] = {".Trashy", ".Trash-0x", "Trash-0", "Pads/.Trash-0"};
    for (const char* folder : userFolders) writePreset(std::string(folder) + "/Kept.zvp2", "Ann");
    gated.release();
    selectFolder("");
    answerText(GUIAction::kCreateFolderDialog, "New Folder", ".Trash-5");
    ASSERT_TRUE(fs::is_directory(workspace / ".Trash-5"));
    ASSERT_GE(folderId(".Trash-5"), 0);
    selectFolder(".Trash-5");
    const fs::path pack = scope.root() / "W.zwzip";
    kit::ZipWriter zip;
    for (const char* name : {"A.zvp2", "B.zvp2"}) zip.addBytes(name, zelvo::test::readFile(workspace / "Pads/Warm.zvp2"));
    ASSERT_TRUE(zip.write(pack.string()));
    nextSelection = {pack.string()};
    operations->importFiles();
    ASSERT_TRUE(operations->rescan().isRunning());
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn(".Trash-5/W"), (std::vector<std::string>{"A", "B"}));
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "after a RESCAN" : "after the import's rescan");
        if (again) {
            operations->rescanWorkspace();
            operations->rescan().wait();
            runIdle();
        }
        EXPECT_GE(folderId(".Trash-5"), 0);
        EXPECT_EQ(presetNamesIn(".Trash-5/W"), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(presetNamesIn(".Trash-0/files"), std::vector<std::string>{"Gone"});
        EXPECT_EQ(presetNamesIn(".Trash/0/files/Old Pads"), std::vector<std::string>{"Gone Pad"});
        for (const char* folder : userFolders) EXPECT_EQ(presetNamesIn(folder), std::vector<std::string>{"Kept"}) << folder;
    }
    for (const std::string& text : dialogs.messages)  // the progress boxes' empty texts aside
        EXPECT_TRUE(text.empty()) << text;
}

// A disk holds its trash at its top, beside its own folders: a disk mounted on a folder of the library (a USB
// disk), or the workspace itself where it is the top of its disk (moved there and linked back). What DELETE
// put there is no longer the user's, neither as a preset nor as a folder of the tree; a folder of that name
// anywhere below the top is the user's.
struct Disk {
    const char* name;
    std::string top;  // the disk's top, relative to the workspace ("" for the workspace itself)
};
void PrintTo(const Disk& disk, std::ostream* out) { *out << disk.name; }

class DiskTrashRescanTest : public RescanWorkspaceTest, public ::testing::WithParamInterface<Disk> {
protected:
    zelvo::test::Mounts mounts;
};

TEST_P(DiskTrashRescanTest, TheTrashAtTheTopOfADiskIsNotListed) {
    const std::string top = GetParam().top;
    const auto at = [&](const std::string& relative) { return top.empty() ? relative : top + "/" + relative; };
    if (top.empty()) {
        // Between two operations no connection holds the index: it moves with the workspace.
        const fs::path disk = scope.root() / "disk";
        if (const std::string why = mounts.tmpfs(disk); !why.empty()) GTEST_SKIP() << why;
        for (const auto& entry : fs::directory_iterator(workspace)) fs::copy(entry.path(), disk / entry.path().filename(), fs::copy_options::recursive);
        fs::remove_all(workspace);
        fs::create_directory_symlink(disk, workspace);
    } else if (const std::string why = mounts.tmpfs(workspace / top); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeTrashed(*this, at(".Trash-0"));
    writeTrashed(*this, at(".Trash/0"));
    // The user's folders of a like name, and one below the top, are the library's.
    const char* userFolders[] = {".Trashy", ".Trash-0x", "Trash-0", "Pads/.Trash-0"};
    for (const char* folder : userFolders) writePreset(at(folder) + "/Kept.zvp2", "Ann");
    gated.release();
    operations->rescanWorkspace();
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"New", "Warm"}));
    for (const char* name : {"Gone", "Gone Pad"}) EXPECT_EQ(idOf(name), -1) << name;
    for (const char* folder : {".Trash-0", ".Trash-0/files", ".Trash", ".Trash/0/files/Old Pads"})
        EXPECT_EQ(folderId(at(folder)), -1) << at(folder);
    for (const char* folder : userFolders) EXPECT_EQ(presetNamesIn(at(folder)), std::vector<std::string>{"Kept"}) << at(folder);
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskTrashRescanTest,
                         ::testing::Values(Disk{"ALibraryFolder", "Usb"}, Disk{"TheWorkspace", ""}),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

TEST_F(RescanWorkspaceTest, CancelHalfWayLeavesTheIndexAsItWas) {
    operations->rescanWorkspace();
    gated.waitUntilHalfWay();
    answer(RescanWorkspaceThread::kProgressDialog, DialogResults::Cancel);
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
    EXPECT_EQ(presetNamesIn("Leads"), std::vector<std::string>{"Lead"});
    EXPECT_TRUE(fs::exists(workspace / "Pads/New.zvp2"));
    EXPECT_FALSE(operations->rescan().isRunning());
    // The workspace is free again: the next rescan indexes the file.
    gated.release();
    operations->rescanWorkspace();
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"New", "Warm"}));
}

TEST_F(RescanWorkspaceTest, ClosingThePanelDuringARescanEndsIt) {
    operations->rescanWorkspace();
    gated.waitUntilHalfWay();
    // The teardown raises the abort and joins the worker; a deadlock would hang here.
    operations.reset();
    queue.clear();
    EXPECT_TRUE(gated.isAbortRequested());
    EXPECT_FALSE(gated.isOpen());
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
}

TEST_F(RescanWorkspaceTest, WorkspaceHeldByAnotherInstanceStartsNothing) {
    MetadataStorage other;
    other.setWorkspace(bank.get(), workspace.string(), factory.string());
    ASSERT_FALSE(other.beginExclusive(false).isError());
    operations->rescanWorkspace();
    other.rollback();
    EXPECT_FALSE(operations->rescan().isRunning());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Workspace is locked by another Zelvo. Please try later.");
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ReindexAnimation, DotsChangeAtMostEveryHalfSecond) {
    zelvo::test::PanelRig rig;
    rig.open();
    ReindexWorkspaceTextIAnimationTarget target(&rig);
    target.animationStart(nullptr, "ReindexingAnimation");
    const struct {
        float position;
        const char* text;  // null: no change
    } steps[] = {
        {0.f, nullptr},   {499.f, nullptr}, {500.f, nullptr}, {516.f, "Reindexing ..      "},
        {900.f, nullptr}, {1017.f, "Reindexing ...     "},
    };
    std::size_t expected = 1;
    EXPECT_EQ(rig.dialogs.texts.back(), "Reindexing ...");
    for (const auto& step : steps) {
        target.animationTick(nullptr, "ReindexingAnimation", step.position);
        if (step.text) {
            ++expected;
            EXPECT_EQ(rig.dialogs.texts.back(), step.text) << step.position;
        }
        EXPECT_EQ(rig.dialogs.texts.size(), expected) << step.position;
    }
    for (int i = 0; i < 13; ++i) target.animationTick(nullptr, "ReindexingAnimation", 2000.f + 600.f * float(i));
    EXPECT_EQ(rig.dialogs.texts.back(), "Reindexing         ");  // frame 15: eight blanks
    target.animationTick(nullptr, "ReindexingAnimation", 20000.f);
    EXPECT_EQ(rig.dialogs.texts.back(), "Reindexing .       ");

    CancelableTimingFunction timing;
    EXPECT_EQ(timing.getPosition(1234), 1234.f);
    EXPECT_FALSE(timing.isDone(1u << 30));
    timing.cancel();
    EXPECT_TRUE(timing.isDone(0));
}

}  // namespace
