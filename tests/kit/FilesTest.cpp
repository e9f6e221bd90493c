#include "platform/kit/FileTimes.h"
#include "platform/kit/Files.h"
#include "platform/kit/Json.h"

#include "support/FileSizeLimit.h"
#include "support/NoRenameFlags.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <functional>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using zelvo::test::TempDir;

namespace {

TEST(Files, AtomicWriteReplacesContentAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = (dir / "a.json").string();
    ASSERT_TRUE(kit::writeFileAtomic(path, "first"));
    EXPECT_EQ(kit::readWholeFile(path).value(), "first");
    // The replacement is a new file renamed over the old one, so the mode survives only if the
    // writer carries it over.
    chmod(path.c_str(), 0600);
    // The explicit length keeps the zero byte in the middle; without it the string would end after
    // "sec".
    ASSERT_TRUE(kit::writeFileAtomic(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(kit::readWholeFile(path).value(), std::string("sec\0ond", 7));
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "permissions of the replaced file are kept";
    // Exactly one directory entry means that neither write left its temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, FailedWriteReportsAndKeepsTheOldFile) {
    TempDir dir;
    std::string error;
    // The writer does not create missing parent folders, and the reason must arrive in the error
    // text.
    EXPECT_FALSE(kit::writeFileAtomic((dir / "missing-folder/x").string(), "x", &error));
    EXPECT_FALSE(error.empty());
    if (geteuid() != 0) {  // root ignores folder permissions
        const std::string path = (dir / "keep.txt").string();
        ASSERT_TRUE(kit::writeFileAtomic(path, "old"));
        // Without write permission on the folder no temporary can be created or renamed in it,
        // although the file itself is writable.
        chmod(dir.path().c_str(), 0500);
        EXPECT_FALSE(kit::writeFileAtomic(path, "new"));
        // Restored at once, because the steps below create a folder here.
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(kit::readWholeFile(path).value(), "old");
    }
    // A folder in place of the file: rename fails, the temporary is removed.
    fs::create_directory(dir / "isdir");
    EXPECT_FALSE(kit::writeFileAtomic((dir / "isdir").string(), "x"));
    for (auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A user file is written whole or not at all, and a write meant for a free name never replaces what
// took that name meanwhile; each case leaves no temporary behind.
TEST(Files, NewFilesAndCopiesReplaceNothingAndLeaveNothingOnFailure) {
    TempDir dir;
    const std::string source = (dir / "source.zvp2").string();
    ASSERT_TRUE(kit::writeFileAtomic(source, std::string(40000, 's')));
    const std::string taken = (dir / "taken.zvp2").string();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<bool(const std::string& target)> write;
        const char* leftContent;  // what the target holds afterwards; null: no target
    };
    // The prepared target and the write are chosen so that each write must fail. The 40000-byte
    // source is one byte over the limit of 39999, and the new-file and no-replace cases find the
    // name already taken.
    const Case cases[] = {
        {"a new file over a file", [&] { ASSERT_TRUE(kit::writeFileAtomic(taken, "mine")); },
         [](const std::string& t) { return kit::writeNewFileAtomic(t, "theirs"); }, "mine"},
        {"a new file over a link", [&] { fs::create_symlink(source, taken); },
         [](const std::string& t) { return kit::writeNewFileAtomic(t, "theirs"); }, nullptr},
        {"a copy over a file", [&] { ASSERT_TRUE(kit::writeFileAtomic(taken, "mine")); },
         [&](const std::string& t) { return kit::copyFileAtomic(source, t, 1 << 20, false); }, "mine"},
        {"a copy larger than allowed", [] {},
         [&](const std::string& t) { return kit::copyFileAtomic(source, t, 39999, true); }, nullptr},
        {"a copy onto a full disk", [] {},
         [&](const std::string& t) {
             // 16 KiB is less than the 40000 bytes of the source, so the copy fails after it has
             // begun. The limit lives only as long as this lambda, so the checks and later writes
             // are not bound by it.
             zelvo::test::FileSizeLimit full(16 * 1024);
             return kit::copyFileAtomic(source, t, 1 << 20, true);
         },
         nullptr},
        {"a copy of a folder", [] {},
         [&](const std::string& t) { return kit::copyFileAtomic(dir.path().string(), t, 1 << 20, true); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Each case starts with the name free; for the link case this removes the link and not the
        // source it points to.
        fs::remove(taken, ec);
        c.prepare();
        EXPECT_FALSE(c.write(taken));
        // A null leftContent normally means that nothing may exist. The link case is exempt from
        // that check, because exists() follows the link to the source and would report true.
        if (c.leftContent) {
            EXPECT_EQ(kit::readWholeFile(taken).value_or("<none>"), c.leftContent);
        } else if (!fs::is_symlink(taken)) {
            EXPECT_FALSE(fs::exists(taken));
        }
        for (auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // And where the name is free, both work.
    fs::remove(taken);
    // The limit is inclusive, as 40000 bytes pass a limit of 40000.
    EXPECT_TRUE(kit::copyFileAtomic(source, taken, 40000, false));
    EXPECT_EQ(kit::readWholeFile(taken).value_or(""), std::string(40000, 's'));
    EXPECT_TRUE(kit::writeNewFileAtomic((dir / "new.zvp2").string(), "new"));
    EXPECT_EQ(kit::readWholeFile((dir / "new.zvp2").string()).value_or(""), "new");
}

// On a file system that answers the exclusive rename's flag with EINVAL (FUSE, a network share), a file
// or folder still takes a free name, and never replaces a file, a link or a folder, empty or not, that
// took the name first.
TEST(Files, MovesThatReplaceNothingHoldWithoutTheExclusiveRename) {
    TempDir dir;
    const fs::path place = dir / "share";
    zelvo::test::NoRenameFlags share(place, dir / "aside", ZELVO_NO_RENAME_FLAGS_LIBRARY,
                                     zelvo::test::NoRenameFlags::Cover::StandInToo);
    if (!share.onHere()) return;
    zelvo::test::writeFile(place / "probe", "");
    // "other" is free, so this rename would succeed wherever the flag is supported. Its failure
    // with EINVAL proves that the moves below really run without it.
    ASSERT_NE(::renameat2(AT_FDCWD, (place / "probe").c_str(), AT_FDCWD, (place / "other").c_str(), RENAME_NOREPLACE), 0);
    ASSERT_EQ(errno, EINVAL) << "the file system takes the flag: this tests nothing";
    fs::remove(place / "probe");

    const fs::path from = place / "from", to = place / "to";
    enum class Taken { Free, File, Link, EmptyFolder, Folder };
    struct Case {
        const char* what;
        bool folder;  // a folder is moved, else a file
        Taken taken;
    };
    // File and folder moves are each paired with the five target states, except a file onto a
    // folder with files.
    const Case cases[] = {
        {"a file to a free name", false, Taken::Free},         {"a file over a file", false, Taken::File},
        {"a file over a link", false, Taken::Link},            {"a file over an empty folder", false, Taken::EmptyFolder},
        {"a folder to a free name", true, Taken::Free},        {"a folder over a file", true, Taken::File},
        {"a folder over a link", true, Taken::Link},           {"a folder over an empty folder", true, Taken::EmptyFolder},
        {"a folder over a folder with files", true, Taken::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // remove_all deletes a link itself and not its target, and does not mind a missing path,
        // so each case starts from an empty place whatever the last one left.
        fs::remove_all(from, ec);
        fs::remove_all(to, ec);
        if (c.folder) {
            fs::create_directories(from / "Inner");
            zelvo::test::writeFile(from / "Inner" / "Moved.zvp2", "moved");
        } else {
            zelvo::test::writeFile(from, "moved");
        }
        switch (c.taken) {
        case Taken::Free: break;
        case Taken::File: zelvo::test::writeFile(to, "mine"); break;
        // The link points nowhere, so a check that follows links would take the name for free.
        case Taken::Link: fs::create_symlink("elsewhere", to); break;
        // A plain rename() puts a folder over an empty folder without complaint, so this case
        // fails if the move relies on rename alone.
        case Taken::EmptyFolder: fs::create_directory(to); break;
        case Taken::Folder:
            fs::create_directory(to);
            zelvo::test::writeFile(to / "Mine.zvp2", "mine");
            break;
        }
        int error = 0;
        const bool moved = c.folder ? kit::moveFolderNoReplace(from.string(), to.string(), error)
                                    : kit::moveFileNoReplace(from.string(), to.string(), error);
        // A moved folder is judged by the file nested inside it, which shows that its whole
        // content came along.
        const fs::path movedFile = c.folder ? to / "Inner" / "Moved.zvp2" : to;
        if (c.taken == Taken::Free) {
            EXPECT_TRUE(moved) << std::strerror(error);
            EXPECT_EQ(kit::readWholeFile(movedFile.string()).value_or("<none>"), "moved");
            EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
            continue;
        }
        EXPECT_FALSE(moved);
        // One error code is expected for each kind of taken name. A plain rename() would answer
        // differently, for example ENOTDIR for a folder over a file.
        EXPECT_EQ(error, EEXIST) << std::strerror(error);
        // symlink_status looks at the name itself, without following a link.
        EXPECT_TRUE(fs::exists(fs::symlink_status(from))) << "the source went";
        switch (c.taken) {
        case Taken::Free: break;
        case Taken::File: EXPECT_EQ(kit::readWholeFile(to.string()).value_or("<none>"), "mine"); break;
        // The link leads nowhere, so its stored target text is compared instead of any content.
        case Taken::Link: EXPECT_EQ(fs::read_symlink(to, ec), "elsewhere"); break;
        case Taken::EmptyFolder: EXPECT_TRUE(fs::is_directory(to) && fs::is_empty(to)); break;
        case Taken::Folder:
            EXPECT_EQ(kit::readWholeFile((to / "Mine.zvp2").string()).value_or("<none>"), "mine");
            EXPECT_FALSE(fs::exists(to / "Inner"));
            break;
        }
    }
    // The writers that replace nothing take the same way there.
    fs::remove_all(to);
    EXPECT_TRUE(kit::writeNewFileAtomic(to.string(), "new"));
    EXPECT_FALSE(kit::writeNewFileAtomic(to.string(), "newer"));
    EXPECT_EQ(kit::readWholeFile(to.string()).value_or("<none>"), "new");
    share.undo();
}

TEST(Files, ConcurrentWritersNeverTearTheFile) {
    TempDir dir;
    const std::string path = (dir / "shared.json").string();
    // Different letters and different lengths make a mixture or a shortened file unequal to both.
    const std::string a(200000, 'a'), b(300000, 'b');
    // The file exists before the writer starts, so a read that finds nothing also counts as torn.
    ASSERT_TRUE(kit::writeFileAtomic(path, a));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) kit::writeFileAtomic(path, i % 2 ? a : b);
        stop = true;
    });
    // Counted, not asserted, while the writer runs: a test that left here with the thread running
    // would end the whole program. At least one read, however quickly the writer finishes.
    int reads = 0, torn = 0;
    do {
        const auto content = kit::readWholeFile(path);
        // Adds 1 when the read failed or gave neither of the two full contents.
        torn += !content || (*content != a && *content != b);
        ++reads;
    } while (!stop);
    // The thread uses local variables by reference, so it must have ended before the test returns.
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(Files, ReadMissingOrFolderGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(kit::readWholeFile((dir / "none").string()));
    // A folder can be opened for reading on Linux, so the reader has to reject it explicitly or
    // through the failing read.
    EXPECT_FALSE(kit::readWholeFile(dir.path().string()));
    EXPECT_FALSE(kit::fileExists(dir.path().string()));
    // Creates all three levels in one call, while an empty path is refused below.
    EXPECT_TRUE(kit::ensureFolder((dir / "x/y/z").string()));
    EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
    EXPECT_FALSE(kit::ensureFolder(""));
}

TEST(FileTimes, ModificationTimes) {
    TempDir dir;
    const std::string path = (dir / "t").string();
    // A missing file gives -1 in both units, so callers can tell it from a real time.
    EXPECT_EQ(kit::lastModifiedSeconds(path), -1);
    EXPECT_EQ(kit::lastModifiedNanoseconds(path), -1);
    ASSERT_TRUE(kit::writeFileAtomic(path, "x"));
    const auto seconds = kit::lastModifiedSeconds(path);
    // Five seconds of slack absorb a slow machine between the write and the clock reading.
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 5.0);
    // Nothing touches the file between the calls, so dropping the fraction must give the same
    // second.
    EXPECT_EQ(kit::lastModifiedNanoseconds(path) / 1000000000, seconds);
}

TEST(JsonDocument, LoadFileReportsMissingAndCorruptFiles) {
    TempDir dir;
    // One document serves all three loads, so the failed ones must not keep a later good file from
    // loading.
    kit::JsonDocument d;
    EXPECT_FALSE(d.loadFile((dir / "none.json").string()));
    zelvo::test::writeFile(dir / "bad.json", "{\"a\":");
    EXPECT_FALSE(d.loadFile((dir / "bad.json").string()));
    zelvo::test::writeFile(dir / "good.json", "{\"a\":3}");
    EXPECT_TRUE(d.loadFile((dir / "good.json").string()));
    EXPECT_EQ(d.intOf("a"), 3);
}

}  // namespace
