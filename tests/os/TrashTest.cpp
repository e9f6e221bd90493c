#include "platform/os/Trash.h"
#include "support/FolderWatch.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TrashRecord.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// Points the trash at a scratch folder for one test.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld = old != nullptr;
        if (old) oldValue = old;
        setenv("XDG_DATA_HOME", (data.path()).c_str(), 1);
    }
    void TearDown() override {
        if (hadOld)
            setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempDir data, work;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(TrashTest, MovesTheFileAndWritesItsRecord) {
    EXPECT_EQ(os::trashFolder(), (data.path() / "Trash").string());
    const fs::path file = work / "my scale.scl";
    zelvo::test::writeFile(file, "content");
    std::string error;
    ASSERT_TRUE(os::moveToTrash(file.string(), &error)) << error;

    EXPECT_FALSE(fs::exists(file));
    // The trash is its user's alone, as GIO makes it.
    for (const char* folder : {"Trash", "Trash/files", "Trash/info"})
        EXPECT_EQ(fs::status(data / folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    const fs::path trashed = data / "Trash/files/my scale.scl";
    EXPECT_EQ(zelvo::test::readFile(trashed), "content");
    const std::string info = zelvo::test::readFile(data / "Trash/info/my scale.scl.trashinfo");
    std::string encoded = file.string();
    for (std::size_t at; (at = encoded.find(' ')) != std::string::npos;) encoded.replace(at, 1, "%20");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=" + encoded + "\nDeletionDate=2026-01-01T00:00:00\n").size());

    // A second item of the same name gets a name of its own; the first stays.
    zelvo::test::writeFile(file, "second");
    ASSERT_TRUE(os::moveToTrash(file.string(), &error)) << error;
    EXPECT_EQ(zelvo::test::readFile(trashed), "content");
    EXPECT_EQ(zelvo::test::readFile(data / "Trash/files/my scale.scl.2"), "second");
    EXPECT_TRUE(fs::exists(data / "Trash/info/my scale.scl.2.trashinfo"));
}

TEST_F(TrashTest, FoldersAndLinksMoveAsTheyAre) {
    const fs::path folder = work / "Bank folder";
    fs::create_directories(folder / "inner");
    zelvo::test::writeFile(folder / "inner/a.zvp2", "{}");
    const fs::path target = work / "kept.txt";
    zelvo::test::writeFile(target, "kept");
    const fs::path link = work / "link";
    fs::create_symlink(target, link);

    ASSERT_TRUE(os::moveToTrash(folder.string()));
    EXPECT_EQ(zelvo::test::readFile(data / "Trash/files/Bank folder/inner/a.zvp2"), "{}");
    ASSERT_TRUE(os::moveToTrash(link.string()));
    EXPECT_TRUE(fs::is_symlink(data / "Trash/files/link"));
    EXPECT_EQ(zelvo::test::readFile(target), "kept");
}

TEST_F(TrashTest, RefusalsLeaveNothingBehind) {
    std::string error;
    EXPECT_FALSE(os::moveToTrash((work / "missing").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(os::moveToTrash("", &error));
    EXPECT_FALSE(os::moveToTrash("/", &error));

    // Something already in the trash is not trashed again.
    const fs::path file = work / "a.scl";
    zelvo::test::writeFile(file, "x");
    ASSERT_TRUE(os::moveToTrash(file.string()));
    EXPECT_FALSE(os::moveToTrash((data / "Trash/files/a.scl").string(), &error));
    EXPECT_TRUE(fs::exists(data / "Trash/files/a.scl"));
}

// A trash folder that cannot be made: the item stays, no record, and the refusal names the folder and why.
TEST_F(TrashTest, ATrashFolderThatCannotBeMadeIsSaidWithItsCause) {
    struct Case {
        const char* what;
        std::function<bool()> block;  // false: not on this machine
        std::function<void()> undo;
        std::string says;
    } const cases[] = {
        {"a file in the trash's place", [&] { zelvo::test::writeFile(data / "Trash", "not a folder"); return true; },
         [&] { fs::remove(data / "Trash"); },
         "Cannot create the trash folder " + (data / "Trash/files").string() + ": Not a directory"},
        // Root writes into any folder: an ordinary user's case.
        {"a data folder the user may not write",
         [&] { return ::geteuid() != 0 && ::chmod(data.path().c_str(), 0555) == 0; },
         [&] { ::chmod(data.path().c_str(), 0700); },
         "Cannot create the trash folder " + (data / "Trash").string() + ": Permission denied"},
    };
    const fs::path file = work / "a.scl";
    zelvo::test::writeFile(file, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.block()) continue;
        std::string error;
        EXPECT_FALSE(os::moveToTrash(file.string(), &error));
        c.undo();
        EXPECT_EQ(error, c.says);
        EXPECT_EQ(zelvo::test::readFile(file), "x");
        EXPECT_FALSE(fs::exists(data / "Trash"));
    }
}

// The home trash on a full disk, with the item on that disk too: its folders are there, yet its record
// cannot be written. The refusal names the record and the system's cause; the item stays and no record
// is left.
TEST_F(TrashTest, ATrashRecordOnAFullDiskIsSaidWithItsCause) {
    zelvo::test::Mounts mounts;
    const fs::path disk = work / "disk";
    fs::create_directories(disk / "data/Trash/files");
    fs::create_directories(disk / "data/Trash/info");
    zelvo::test::writeFile(disk / "Lead.zvp2", "bytes");
    if (std::string refused = mounts.fullDisk(disk, work / "aside"); !refused.empty()) GTEST_SKIP() << refused;
    setenv("XDG_DATA_HOME", (disk / "data").c_str(), 1);
    std::string error;
    EXPECT_FALSE(os::moveToTrash((disk / "Lead.zvp2").string(), &error));
    EXPECT_EQ(error, "Cannot write the trash record " + (disk / "data/Trash/info/Lead.zvp2.trashinfo").string() +
                         ": No space left on device");
    EXPECT_EQ(zelvo::test::readFile(disk / "Lead.zvp2"), "bytes");
    EXPECT_EQ(zelvo::test::fileNames(disk / "data/Trash/info"), std::vector<std::string>{});
}

// Where our own move into the home trash cannot be made by a rename, GIO is asked; it makes the home
// trash's folders before its own move, and that fails too. Nothing is trashed, so nothing new is left in
// the trash: no folder that was not there before. GIO keeps the data folder it saw first, so the home
// trash here is the one in that folder.
class TrashGioFails : public TrashTest {
protected:
    void SetUp() override {
        TrashTest::SetUp();
        setenv("XDG_DATA_HOME", gioData.c_str(), 1);
        ASSERT_FALSE(hadTrash) << "a trash from before in " << gioData;
    }
    void TearDown() override {
        mounts.undo();
        std::error_code ec;
        if (!hadTrash) fs::remove_all(gioData / "Trash", ec);  // the test's own
        TrashTest::TearDown();
    }
    const fs::path gioData = g_get_user_data_dir();
    const bool hadTrash = fs::exists(fs::symlink_status(gioData / "Trash"));
    zelvo::test::Mounts mounts;
};

TEST_F(TrashGioFails, NothingTrashedLeavesNoNewTrashFolders) {
    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // empty, or why not here
        fs::path item;
        fs::path trash;                          // the folder the trash's folders go into
        std::vector<std::string> keptInTrash;   // what was there before
    };
    const fs::path bound = work / "bound", memory = work / "memory";
    const Case cases[] = {
        {"the item in a bind-mounted folder", [&] { fs::create_directories(bound); return mounts.bind(bound); },
         bound / "Lead.zvp2", gioData / "Trash", {}},
        {"the trash a link to a memory disk",
         [&] {
             if (std::string why = mounts.tmpfs(memory); !why.empty()) return why;
             fs::create_directories(memory / "Trash");
             fs::create_directory_symlink(memory / "Trash", gioData / "Trash");
             return std::string();
         },
         work / "Lead.zvp2", memory / "Trash", {}},
        {"the trash a full memory disk",
         [&] {
             fs::create_directories(gioData / "Trash");
             return mounts.fullDisk(gioData / "Trash", work / "aside");
         },
         work / "Lead.zvp2", gioData / "Trash", {".filler"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(fs::exists(fs::symlink_status(gioData / "Trash"))) << "a trash from before";
        const std::string refused = c.prepare();
        if (!refused.empty()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << refused << "\n";
            continue;
        }
        zelvo::test::writeFile(c.item, "bytes");
        std::string error;
        EXPECT_FALSE(os::moveToTrash(c.item.string(), &error)) << "trashed after all";
        EXPECT_NE(error.find(c.item.string()), std::string::npos) << error;
        EXPECT_EQ(zelvo::test::readFile(c.item), "bytes");
        if (fs::is_directory(c.trash)) {
            EXPECT_EQ(zelvo::test::fileNames(c.trash), c.keptInTrash) << "left in " << c.trash;
        } else {
            EXPECT_TRUE(c.keptInTrash.empty());
        }
        fs::remove(c.item);
        mounts.undo();
        std::error_code ec;
        fs::remove_all(gioData / "Trash", ec);
    }
}

// One action over many items, some in a bind-mounted folder that no rename leaves for the home trash
// and GIO gives up on, one beside it that goes: each refused item says its own path and stays, the other
// is trashed, and the home trash is made once for all of them, not again for each. When the action ends
// the trash keeps what went into it, and no folder of it is left empty that was not there before.
TEST_F(TrashGioFails, OneActionMakesTheTrashOnceAndMovesOrRefusesEachItemAsAloneItWould) {
    const fs::path bound = work / "bound";
    fs::create_directories(bound);
    if (std::string refused = mounts.bind(bound); !refused.empty()) GTEST_SKIP() << refused;
    std::vector<fs::path> items;
    for (const char* name : {"Lead.zvp2", "Pad.zvp2", "Bass.zvp2"}) {
        items.push_back(bound / name);
        zelvo::test::writeFile(items.back(), name);
    }
    const fs::path beside = work / "Keys.zvp2";
    zelvo::test::writeFile(beside, "keys");
    zelvo::test::FolderWatch watch(gioData);
    ASSERT_EQ(watch.why(), "");
    {
        os::TrashAction trash;
        for (const fs::path& item : items) {
            std::string error;
            EXPECT_FALSE(trash.move(item.string(), &error)) << item;
            // GIO's reason first, naming the item by its name; its path last.
            EXPECT_EQ(error.rfind("Cannot move it to the trash of its disk: Unable to trash file '" + item.filename().string() +
                                      "' across filesystem boundaries (" + item.string() + ")", 0),
                      0u)
                << error;
            EXPECT_EQ(zelvo::test::readFile(item), item.filename().string());
        }
        std::string error;
        EXPECT_TRUE(trash.move(beside.string(), &error)) << error;
        for (const fs::path& item : items) EXPECT_FALSE(trash.move(item.string()));
    }
    watch.read();
    EXPECT_EQ(watch.made("Trash"), 1);
    EXPECT_EQ(watch.removed("Trash"), 0);
    EXPECT_EQ(zelvo::test::fileNames(gioData / "Trash"), (std::vector<std::string>{"files", "info"}));
    EXPECT_EQ(zelvo::test::fileNames(gioData / "Trash/files"), std::vector<std::string>{"Keys.zvp2"});
    EXPECT_EQ(zelvo::test::fileNames(gioData / "Trash/info"), std::vector<std::string>{"Keys.zvp2.trashinfo"});

    // Nothing trashed: nothing left.
    fs::remove_all(gioData / "Trash");
    {
        os::TrashAction trash;
        for (const fs::path& item : items) EXPECT_FALSE(trash.move(item.string()));
    }
    EXPECT_FALSE(fs::exists(gioData / "Trash"));

    // The folder no rename leaves is known after its first item: the others go to GIO alone, without a
    // record of ours written and taken back first (GIO writes one of its own for each, and takes it back).
    fs::create_directories(gioData / "Trash/files");
    fs::create_directories(gioData / "Trash/info");
    zelvo::test::FolderWatch records(gioData / "Trash/info");
    ASSERT_EQ(records.why(), "");
    {
        os::TrashAction trash;
        for (const fs::path& item : items) EXPECT_FALSE(trash.move(item.string()));
    }
    records.read();
    EXPECT_EQ(records.madeFiles("Lead.zvp2.trashinfo"), 2) << "ours and GIO's";
    EXPECT_EQ(records.madeFiles("Pad.zvp2.trashinfo"), 1) << "a record of ours again, in a folder known to refuse the rename";
    EXPECT_EQ(records.madeFiles("Bass.zvp2.trashinfo"), 1) << "a record of ours again, in a folder known to refuse the rename";
    EXPECT_EQ(zelvo::test::fileNames(gioData / "Trash/info"), std::vector<std::string>{});
}

// ---- a second file system ----------------------------------------------------------------------------

// A second file system (another disk) at work/disk, holding a workspace that is also reached through a
// link from the first one (work/Workspace), as a workspace moved to another disk and linked back.
struct Disk {
    const char* name;
    bool mustTrash;  // false: a trash there is not required, a refusal that says why is as good
    std::function<std::string(zelvo::test::Mounts&, const fs::path& source, const fs::path& point)> mount;
};

void PrintTo(const Disk& disk, std::ostream* out) { *out << disk.name; }

const Disk kDisks[] = {
    // A FUSE file system, as a network share or a synced folder.
    {"Fuse", true, [](zelvo::test::Mounts& m, const fs::path& source, const fs::path& point) { return m.fuse(source, point); }},
    // A memory file system, which desktops keep no trash on.
    {"Tmpfs", false, [](zelvo::test::Mounts& m, const fs::path&, const fs::path& point) { return m.tmpfs(point); }},
};

class TrashOnAnotherDisk : public TrashTest, public ::testing::WithParamInterface<Disk> {
protected:
    void SetUp() override {
        TrashTest::SetUp();
        fs::create_directories(work / "disk-source");
        const std::string refused = GetParam().mount(mounts, work / "disk-source", top);
        if (!refused.empty()) GTEST_SKIP() << refused;
        fs::create_directories(top / "Workspace");
        fs::create_directory_symlink(top / "Workspace", linked);
    }
    void TearDown() override {
        mounts.undo();
        TrashTest::TearDown();
    }

    // The item that was at realOriginal lies in the trash folder trash under its name with its bytes (a
    // file's, or inner/a.zvp2's of a folder), and its record names a path that leads back there.
    void expectRestorable(const fs::path& trash, const fs::path& realOriginal, const std::string& bytes) {
        const std::string name = realOriginal.filename().string();
        const fs::path item = trash / "files" / name;
        EXPECT_EQ(zelvo::test::readFile(fs::is_directory(item) ? item / "inner/a.zvp2" : item), bytes) << item;
        EXPECT_EQ(fs::weakly_canonical(zelvo::test::trashedFrom(trash, name, top)), realOriginal)
            << zelvo::test::readFile(trash / "info" / (name + ".trashinfo"));
    }
    // No home trash: an item of another disk does not even make it.
    void expectHomeTrashUntouched() { EXPECT_FALSE(fs::exists(data / "Trash")) << "the home trash was made"; }

    zelvo::test::Mounts mounts;
    const fs::path top = work / "disk";
    const fs::path linked = work / "Workspace";
    const std::string uid = std::to_string(::geteuid());
};

// A file and a folder, each asked for through the link and straight on the disk: each moves into the trash
// at the top of its own disk, restorable; or, where a disk keeps no trash, each stays where it was and
// the refusal says why. Never a silent refusal, never a record left without its item.
TEST_P(TrashOnAnotherDisk, AFileAndAFolderMoveToTheTrashOfTheirDiskOrStayWithTheCause) {
    struct Item {
        fs::path asked;  // the path given to moveToTrash
        bool folder;
    };
    fs::create_directories(top / "Workspace/Pad");
    const Item items[] = {
        {linked / "Pad/Warm Pad.zvp2", false},
        {linked / "Keys", true},
        {top / "Workspace/Pad/Bell 1.zvp2", false},
        {top / "Workspace/Strings", true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.asked.string());
        const std::string bytes = "bytes of " + item.asked.filename().string();
        if (item.folder) {
            fs::create_directories(item.asked / "inner");
            zelvo::test::writeFile(item.asked / "inner/a.zvp2", bytes);
        } else {
            zelvo::test::writeFile(item.asked, bytes);
        }
        const fs::path realOriginal = fs::canonical(item.asked);
        std::string error;
        const bool moved = os::moveToTrash(item.asked.string(), &error);
        EXPECT_TRUE(moved || !GetParam().mustTrash) << error;
        if (moved) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(item.asked)));
            expectRestorable(top / (".Trash-" + uid), realOriginal, bytes);
        } else {
            EXPECT_NE(error.find(item.asked.string()), std::string::npos) << error;
            EXPECT_GT(error.size(), item.asked.string().size() + 20) << "no cause: " << error;
            EXPECT_EQ(zelvo::test::readFile(item.folder ? item.asked / "inner/a.zvp2" : item.asked), bytes);
        }
        expectHomeTrashUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, TrashOnAnotherDisk, ::testing::ValuesIn(kDisks),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

// Which trash at the disk's top: $topdir/.Trash/$uid where an administrator made $topdir/.Trash (a folder,
// sticky, not a link), else $topdir/.Trash-$uid. On a disk that keeps a trash (FUSE).
class TrashAtTheTopOfADisk : public TrashOnAnotherDisk {};

// An item on another disk that GIO gives up on after it made the trash at that disk's top (the item's folder
// bound into the disk: no rename leaves it): the item stays, the refusal gives GIO's reason before the
// item's path, and the trash folders the action made there go again, each only where it is new and empty.
// A trash the user had there before is kept as it was.
TEST_P(TrashAtTheTopOfADisk, AMoveGioGivesUpLeavesNoTrashFolderItMadeAtTheDisksTop) {
    const fs::path bound = top / "Workspace/Bound folder of a rather long name for the presets of one evening";
    fs::create_directories(bound);
    if (std::string refused = mounts.bind(bound); !refused.empty()) GTEST_SKIP() << refused;
    const fs::path file = bound / "Warm Blanket of the second movement.zvp2";
    zelvo::test::writeFile(file, "bytes");
    const fs::path trash = top / (".Trash-" + uid);
    struct Row {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> left;  // in the trash at the top afterwards; empty: no trash there
    };
    const Row rows[] = {
        {"no trash at the top", [] {}, {}},
        {"the trash folder alone", [&] { fs::create_directory(trash); }, {"<empty>"}},
        {"the user's trash with an item", [&] {
             fs::create_directories(trash / "files");
             fs::create_directories(trash / "info");
             zelvo::test::writeFile(trash / "files/Old.zvp2", "old");
             zelvo::test::writeFile(trash / "info/Old.zvp2.trashinfo", "[Trash Info]\n");
         },
         {"files", "info"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(trash);
        row.before();
        std::string error;
        {
            os::TrashAction action;
            EXPECT_FALSE(action.move(file.string(), &error)) << "trashed after all";
        }
        EXPECT_EQ(error, "Cannot move it to the trash of its disk: Unable to trash file '" + file.filename().string() +
                             "' across filesystem boundaries (" + file.string() + ")");
        EXPECT_EQ(zelvo::test::readFile(file), "bytes");
        if (row.left.empty()) {
            EXPECT_FALSE(fs::exists(trash)) << "left at the disk's top: " << ::testing::PrintToString(zelvo::test::fileNames(trash));
        } else if (row.left.front() == "<empty>") {
            EXPECT_EQ(zelvo::test::fileNames(trash), std::vector<std::string>{});
        } else {
            EXPECT_EQ(zelvo::test::fileNames(trash), row.left);
            EXPECT_EQ(zelvo::test::readFile(trash / "files/Old.zvp2"), "old");
            EXPECT_EQ(zelvo::test::fileNames(trash / "info"), std::vector<std::string>{"Old.zvp2.trashinfo"});
        }
        expectHomeTrashUntouched();
    }
}

TEST_P(TrashAtTheTopOfADisk, TheAdministratorsTrashIsTakenOnlyWhereItIsStickyAndNoLink) {
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::string trash;  // relative to the top
    };
    const Row rows[] = {
        {"no .Trash", [] {}, ".Trash-" + uid},
        {"a sticky .Trash", [&] { fs::create_directory(top / ".Trash"); ::chmod((top / ".Trash").c_str(), 01777); },
         ".Trash/" + uid},
        {"a .Trash that is not sticky", [&] { fs::create_directory(top / ".Trash"); ::chmod((top / ".Trash").c_str(), 0777); },
         ".Trash-" + uid},
        {"a .Trash that is a link to a sticky folder",
         [&] {
             fs::create_directory(top / "shared");
             ::chmod((top / "shared").c_str(), 01777);
             fs::create_directory_symlink(top / "shared", top / ".Trash");
         },
         ".Trash-" + uid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* old : {".Trash", "shared"}) fs::remove_all(top / old);
        fs::remove_all(top / (".Trash-" + uid));
        row.prepare();
        const fs::path file = linked / "Lead.zvp2";
        zelvo::test::writeFile(file, row.what);
        const fs::path realOriginal = fs::canonical(file);
        std::string error;
        ASSERT_TRUE(os::moveToTrash(file.string(), &error)) << error;
        expectRestorable(top / row.trash, realOriginal, row.what);
        EXPECT_FALSE(fs::exists(top / "shared" / uid)) << "trashed through the link";
        expectHomeTrashUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, TrashAtTheTopOfADisk, ::testing::Values(kDisks[0]),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

}  // namespace
