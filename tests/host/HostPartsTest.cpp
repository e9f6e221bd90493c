// The host program's parts on their own: how an output file is written for each kind of target,
// which paths are the same file, when a render stops, and when progress shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/OutputFile.h"
#include "host/ProgressLine.h"
#include "host/RenderLength.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "NoExchangeFolder.h"

namespace fs = std::filesystem;
using zelvo::test::fileNames;
using zelvo::test::readFile;
using zelvo::test::TempDir;
using zelvo::test::writeFile;

// Drives the host's output, length and progress code directly, without starting the program. An
// OutputFile is opened on a target, takes bytes through write(), and changes a replaced target
// only at commit(), or in a batch at commitTogether(); the tests compare old contents and whole
// folder listings between and after these steps. RenderLength is fed blocks until nextBlock()
// gives 0, and ProgressLine gets its wall times as plain numbers, so neither depends on a real
// clock. Cases that need an immutable file or a mount skip themselves where the system does not
// allow it.
TEST(OutputFile, EachKindOfTargetIsWrittenOrRefusedAsItIs) {
    TempDir dir;
    // The mode of 0600 set next differs from what a new file usually gets, so the permission check
    // at the end shows whether the replacement kept the old file's mode.
    writeFile(dir / "old.wav", "old content");
    ::chmod((dir / "old.wav").c_str(), 0600);
    writeFile(dir / "target.wav", "target");
    // The link's text is relative, so it must be resolved from the link's own folder and not from
    // the working directory. The same text is read back at the end.
    fs::create_symlink("target.wav", dir / "link.wav");
    fs::create_symlink("missing.wav", dir / "dangling.wav");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path;
        // `opens` is what open() must return. `replaces` is false for /dev/null, which takes the
        // bytes directly and has no old content to keep.
        bool opens, replaces;
        std::string written;   // the file that must then hold the new bytes ("" for none)
    } cases[] = {
        {(dir / "new.wav").string(), true, true, (dir / "new.wav").string()},
        {(dir / "old.wav").string(), true, true, (dir / "old.wav").string()},
        {(dir / "link.wav").string(), true, true, (dir / "target.wav").string()},
        {"/dev/null", true, false, ""},
        {(dir / "dangling.wav").string(), false, false, ""},
        {(dir / "folder").string(), false, false, ""},
    };
    for (const Case& c : cases) {
        struct stat before{};
        // lstat looks at the link itself: with stat, a link replaced by a regular file would still
        // report a regular file and the change of kind would go unseen. new.wav has no kind yet,
        // so `existed` keeps it out of that comparison.
        const bool existed = ::lstat(c.path.c_str(), &before) == 0;
        OutputFile out;
        std::string error;
        ASSERT_EQ(out.open(c.path, &error), c.opens) << c.path << ": " << error;
        if (!c.opens) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(out.replaces(), c.replaces) << c.path;
        ASSERT_TRUE(out.write("new", 3, &error)) << error;
        if (c.replaces) {
            // Read through c.written, so for link.wav the check looks at target.wav, where the
            // bytes are to end up.
            EXPECT_NE(readFile(c.written), "new") << "visible before it is complete: " << c.path;
        }
        ASSERT_TRUE(out.commit(&error)) << error;
        struct stat after{};
        ::lstat(c.path.c_str(), &after);
        if (existed) {
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the kind of " << c.path << " changed";
        }
        if (!c.written.empty()) {
            EXPECT_EQ(readFile(c.written), "new") << c.path;
        }
    }
    EXPECT_EQ(fs::status(dir / "old.wav").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::read_symlink(dir / "link.wav"), "target.wav");
    // The whole listing is compared, so a leftover temporary fails here, and so does a missing.wav
    // created through the dangling link.
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"dangling.wav", "folder", "link.wav", "new.wav", "old.wav", "target.wav"}));
}

TEST(OutputFile, TheTemporaryBesideTheLongestNameFitsAndCutsNoCharacter) {
    // A target name of 255 bytes, two-byte characters but its last: the temporary's name is hidden, no
    // longer than a name may be, and begins with whole characters of the target's name.
    TempDir dir;
    std::string name;
    // 127 characters of two bytes make 254 bytes and the final x makes 255. Each two-byte
    // character therefore starts at an even offset, and a prefix of odd length below 255 has split
    // one.
    for (int i = 0; i < 127; ++i) name += "\xc3\xa9";   // é
    name += "x";
    ASSERT_EQ(name.size(), 255u);
    writeFile(dir / name, "old");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open((dir / name).string(), &error)) << error;
    ASSERT_TRUE(out.write("new", 3, &error)) << error;
    std::vector<std::string> names = fileNames(dir.path());
    // Before the commit the folder holds the target and its temporary. erase needs a valid
    // element, which find gives because the target was written above and is still there.
    names.erase(std::find(names.begin(), names.end(), name));
    ASSERT_EQ(names.size(), 1u);
    const std::string& temporary = names[0];
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(temporary[0], '.');
    const size_t suffix = temporary.rfind(".tmp");
    ASSERT_NE(suffix, std::string::npos) << temporary;
    // Takes what lies between the leading dot and the last ".tmp": for ".abc.tmp7", suffix is 4
    // and substr(1, 3) gives "abc".
    const std::string kept = temporary.substr(1, suffix - 1);
    // rfind with position 0 can match only at the start, so this tests that `kept` is a prefix of
    // the target's name.
    EXPECT_EQ(name.rfind(kept, 0), 0u) << temporary;
    EXPECT_EQ(kept.size() % 2, 0u) << "a character is cut: " << temporary;
    // An empty `kept` would pass both checks above, being a prefix of even length. The floor of
    // 200 demands that most of the long name survives.
    EXPECT_GE(kept.size(), 200u) << temporary;
    ASSERT_TRUE(out.commit(&error)) << error;
    EXPECT_EQ(readFile(dir / name), "new");
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{name});
}

TEST(OutputFile, APipeGivenOpenIsWrittenInPlaceAndANamedPipeIsRefused) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::string received;
    // read() returns 0 only once no write end is left open, so this thread collects everything
    // until both ends[1] and the descriptor held by `out` are closed.
    std::thread reader([&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    });
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open("/dev/fd/" + std::to_string(ends[1]), &error)) << error;
        ::close(ends[1]);   // the file's own descriptor keeps the pipe open
        EXPECT_FALSE(out.replaces());
        EXPECT_FALSE(out.seekable());
        ASSERT_TRUE(out.write("through the pipe", 16, &error));
        ASSERT_TRUE(out.commit(&error));
    }
    // Joined after the block that owns `out`: with its descriptor still open the reader would
    // never see the end of the pipe. `received` is read only after the join, so it needs no lock.
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, "through the pipe");

    // A named pipe nobody reads is refused at once, instead of holding the program until a reader
    // comes. The wait is bounded only so that a fault fails here instead of hanging the suite.
    TempDir dir;
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OutputFile out;
    std::string error;
    auto opened = std::async(std::launch::async, [&] { return out.open(fifo, &error); });
    if (opened.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // Opening the read end with O_NONBLOCK succeeds without a writer and releases an open()
        // that is waiting for a reader. Without it the wait below, or the future's destructor,
        // would block for ever.
        const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        opened.wait();
        ::close(release);
        FAIL() << "opening a named pipe waited for a reader";
    }
    // The other thread writes `error`; get() orders that write before the comparison below.
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(error, "cannot write " + fifo +
                         ": it is a named pipe (zelvo-host writes files, character devices and standard output)");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, AnAbandonedOrUnfinishedWriteLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    writeFile(dir / "keep.wav", "precious");
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open((dir / "keep.wav").string(), &error));
        ASSERT_TRUE(out.write("half", 4, &error));
        // Two names: keep.wav and the temporary. The three blocks then end the write differently:
        // by abandon(), by the destructor alone, and by complete() with no commit.
        EXPECT_EQ(fileNames(dir.path()).size(), 2u) << "the temporary sits beside the target";
        out.abandon();
    }
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open((dir / "keep.wav").string(), &error));
        ASSERT_TRUE(out.write("half", 4, &error));
    }   // destroyed unfinished
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open((dir / "keep.wav").string(), &error));
        ASSERT_TRUE(out.write("whole", 5, &error));
        ASSERT_TRUE(out.complete(&error)) << error;
        EXPECT_EQ(readFile(dir / "keep.wav"), "precious") << "complete, but not put in place yet";
    }   // another output failed: this one is never committed
    EXPECT_EQ(readFile(dir / "keep.wav"), "precious");
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"keep.wav"});
}

TEST(OutputFile, FilesPutInPlaceTogetherAreAllOrNoneWhereverTheirFolderWent) {
    // Three outputs, one in a folder of its own that is removed, moved away or replaced while the files
    // are written: none is put in place, the old ones keep their bytes, and no temporary is left,
    // not even in the folder's new place.
    using Names = std::vector<std::string>;
    // Stands for a folder that does not exist, which must differ from an empty listing: after
    // "replaced", van exists again but holds nothing.
    const Names none{"(no folder)"};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and get both folders as
        // arguments.
        void (*change)(const fs::path& folder, const fs::path& movedTo);
        Names inVan, inMoved;   // what the two folders hold afterwards
    } cases[] = {
        {"removed", [](const fs::path& f, const fs::path&) { fs::remove_all(f); }, none, none},
        {"moved away", [](const fs::path& f, const fs::path& to) { fs::rename(f, to); }, none, {"c.txt"}},
        {"replaced",
         [](const fs::path& f, const fs::path& to) {
             // The path van is valid again afterwards but names another, empty folder. A check
             // that only asks whether the folder exists would miss this.
             fs::rename(f, to);
             fs::create_directory(f);
         },
         {}, {"c.txt"}},
        {"its temporary removed",
         [](const fs::path& f, const fs::path&) {
             // Only names starting with ".c.txt.tmp" go, so c.txt itself stays: the folder is
             // untouched and just the new bytes are lost.
             for (const auto& e : fs::directory_iterator(f))
                 if (e.path().filename().string().rfind(".c.txt.tmp", 0) == 0) fs::remove(e.path());
         },
         {"c.txt"}, none},
    };
    const auto listing = [&](const fs::path& folder) { return fs::exists(folder) ? fileNames(folder) : none; };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path kept = dir / "kept", van = dir / "van", moved = dir / "moved";
        fs::create_directories(kept);
        fs::create_directories(van);
        writeFile(kept / "a.wav", "old a");
        writeFile(kept / "b.state", "old b");
        writeFile(van / "c.txt", "old c");
        // Declared after `dir`, so they are destroyed first and can clear their temporaries while
        // the folder tree still exists.
        OutputFile a, b, cFile;
        std::vector<std::string> notes;
        std::string error;
        ASSERT_TRUE(a.open((kept / "a.wav").string(), &error)) << error;
        ASSERT_TRUE(b.open((kept / "b.state").string(), &error)) << error;
        ASSERT_TRUE(cFile.open((van / "c.txt").string(), &error)) << error;
        for (OutputFile* f : {&a, &b, &cFile}) ASSERT_TRUE(f->write("new", 3, &error)) << error;
        c.change(van, moved);
        EXPECT_FALSE(cFile.inPlace(&error)) << c.what;
        // cFile comes last, so a commit that renamed each file before checking the next would
        // already have replaced a.wav and b.state.
        EXPECT_FALSE(commitTogether({&a, &b, &cFile}, &error, &notes)) << c.what;
        EXPECT_EQ(error, "cannot write " + (van / "c.txt").string() + ": No such file or directory") << c.what;
        EXPECT_EQ(readFile(kept / "a.wav"), "old a") << c.what;
        EXPECT_EQ(readFile(kept / "b.state"), "old b") << c.what;
        EXPECT_EQ(fileNames(kept), (Names{"a.wav", "b.state"})) << c.what;
        EXPECT_EQ(listing(van), c.inVan) << c.what;
        EXPECT_EQ(listing(moved), c.inMoved) << c.what;
        // At most one of the two exists: neither after "removed", moved/c.txt after "moved away"
        // and "replaced", van/c.txt when only the temporary was removed.
        for (const fs::path& f : {moved / "c.txt", van / "c.txt"})
            if (fs::exists(f)) {
                EXPECT_EQ(readFile(f), "old c") << c.what;
            }
    }
    // Where nothing moved, all are put in place.
    TempDir dir;
    OutputFile a, b;
    std::string error;
    ASSERT_TRUE(a.open((dir / "a").string(), &error) && b.open((dir / "b").string(), &error)) << error;
    ASSERT_TRUE(a.write("A", 1, &error) && b.write("B", 1, &error)) << error;
    std::vector<std::string> notes;
    ASSERT_TRUE(commitTogether({&a, &b}, &error, &notes)) << error;
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(readFile(dir / "a") + readFile(dir / "b"), "AB");
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(OutputFile, ARenameThatFailsAfterTheChecksUndoesTheOnesBeforeIt) {
    // The last of three targets is made immutable once the files are open: every check passes, its
    // rename fails, and the two already renamed are given back their old files.
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) writeFile(dir / name, std::string("old ") + name);
    OutputFile a, b, c, fresh;
    std::vector<std::string> notes;
    std::string error;
    // Same order as the commit below. `fresh` has no old file and comes before c, so undoing must
    // also remove a file that was not there. The first element spells out std::pair so that the
    // type of the list can be deduced.
    for (const auto& [file, name] : {std::pair{&a, "a"}, {&b, "b"}, {&fresh, "new"}, {&c, "c"}}) {
        ASSERT_TRUE(file->open((dir / name).string(), &error)) << error;
        ASSERT_TRUE(file->write("new", 3, &error)) << error;
    }
    // Kept open until after the commit, so the flag can be cleared on this very file whatever
    // happens to its name.
    const int held = ::open((dir / "c").c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // FS_IOC_SETFLAGS sets the whole flag word, so the current flags are read first and one bit is
    // added. The short-circuit keeps the second ioctl from running when the first failed.
    if (held < 0 || ::ioctl(held, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ::ioctl(held, FS_IOC_SETFLAGS, &flags)) != 0) {
        if (held >= 0) ::close(held);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    // The check passes although the rename cannot succeed, which proves that the failure below
    // comes from the rename step itself.
    EXPECT_TRUE(c.inPlace(&error)) << error;
    // Stored instead of asserted at once: the immutable flag has to be cleared first, or the
    // temporary folder could not be removed.
    const bool committed = commitTogether({&a, &b, &fresh, &c}, &error, &notes);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(held, FS_IOC_SETFLAGS, &flags);
    ::close(held);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, "cannot write " + (dir / "c").string() + ": Operation not permitted");
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(readFile(dir / name), std::string("old ") + name) << name;
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"a", "b", "c"})) << "a new file or a temporary was left";
}

TEST(OutputFile, FilesPutInPlaceTogetherWhereNamesCannotBeExchangedAreAllOrNone) {
    // On a FUSE mount, which cannot exchange two names, the last of four outputs cannot be renamed (a
    // read-only bind mount): the ones renamed before it get their old files back, kept under a second
    // name meanwhile, and one that was new is gone. Where all can be renamed, all are new. No second
    // name or temporary is left either way.
    TempDir dir;
    const hosttest::NoExchangeFolder fuse(dir / "fuse", dir / "backing");
    if (!fuse.mounted()) GTEST_SKIP() << fuse.why();
    for (const bool lastFails : {true, false}) {
        // Each round has a folder of its own, so nothing the failing round leaves can affect the
        // listing of the other.
        const fs::path folder = dir / "fuse" / (lastFails ? "fails" : "goes");
        fs::create_directories(folder);
        for (const char* name : {"a", "b", "c"}) writeFile(folder / name, std::string("old ") + name);
        zelvo::test::Mounts mounts;
        if (lastFails) {
            // An empty string means the mount was made; otherwise it holds the reason. Renaming
            // over a mount point fails with EBUSY, hence the "Device or resource busy" expected
            // below.
            const std::string why = mounts.readOnly(folder / "c");
            if (!why.empty()) GTEST_SKIP() << why;
        }
        OutputFile a, b, c, fresh;
        std::vector<std::string> notes;
        std::string error;
        for (const auto& [file, name] : {std::pair{&a, "a"}, {&b, "b"}, {&fresh, "new"}, {&c, "c"}}) {
            ASSERT_TRUE(file->open((folder / name).string(), &error)) << error;
            ASSERT_TRUE(file->write("new", 3, &error)) << error;
        }
        const bool committed = commitTogether({&a, &b, &fresh, &c}, &error, &notes);
        mounts.undo();
        EXPECT_EQ(committed, !lastFails) << error;
        if (lastFails) {
            EXPECT_EQ(error, "cannot write " + (folder / "c").string() + ": Device or resource busy");
            for (const char* name : {"a", "b", "c"}) EXPECT_EQ(readFile(folder / name), std::string("old ") + name) << name;
            EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"a", "b", "c"}));
        } else {
            for (const char* name : {"a", "b", "c", "new"}) EXPECT_EQ(readFile(folder / name), "new") << name;
            EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"a", "b", "c", "new"}));
        }
    }
}

TEST(OutputFile, SameRegularFileFollowsLinksAndIgnoresDevices) {
    TempDir dir;
    writeFile(dir / "a.mid", "a");
    // The same content as a.mid on purpose: a comparison by bytes would call the two the same
    // file.
    writeFile(dir / "b.mid", "a");
    fs::create_symlink(dir / "a.mid", dir / "soft.mid");
    fs::create_hard_link(dir / "a.mid", dir / "hard.mid");
    const std::string a = (dir / "a.mid").string();
    struct Case {
        std::string other;
        bool same;
    } cases[] = {
        {a, true},
        {(dir / "soft.mid").string(), true},
        {(dir / "hard.mid").string(), true},
        {(dir / "." / "a.mid").string(), true},
        {(dir / "b.mid").string(), false},
        {(dir / "missing.mid").string(), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameRegularFile(a, c.other), c.same) << c.other;
    EXPECT_FALSE(sameRegularFile("/dev/null", "/dev/null")) << "two outputs may both go to a device";
}

namespace {

// Runs a render at 1000 Hz whose output is loud from `soundFrom` to `soundUntil` seconds.
RenderLength renderAt1kHz(double fixedSeconds, double lastEvent, double soundFrom, double soundUntil) {
    RenderLength length(fixedSeconds, lastEvent, 1000.0);
    // Half of kSilence, not zero, so the render has to judge silence by level. Both buffers hold
    // 100 samples, the largest block asked for below.
    std::vector<float> loud(100, 0.5f), quiet(100, RenderLength::kSilence / 2);
    for (int n; (n = length.nextBlock(100)) > 0;) {
        const double t = double(length.frames()) / 1000.0;
        // Decided once per block of 100 frames, so the sound starts and stops in steps of 0.1 s.
        const bool sounding = t >= soundFrom && t < soundUntil;
        length.rendered(sounding ? loud.data() : quiet.data(), sounding ? loud.data() : quiet.data(), n);
    }
    return length;
}

}  // namespace

TEST(RenderLength, StopsAtTheLengthGivenOrWhenTheSoundHasDiedAway) {
    const double hold = RenderLength::kSilenceHoldSeconds;
    struct Case {
        const char* what;
        // A `fixed` of -1 means no length is given. The end then follows the later of the last
        // event and the end of the sound, plus the hold: event 2.0 and sound to 3.2 give 3.2 +
        // hold, while event 5.0 and sound to 0.5 give 5.0 + hold.
        double fixed, lastEvent, soundFrom, soundUntil;
        double seconds;   // the render's length
        const char* note;  // part of the limit message, "" for none
    } cases[] = {
        {"a given length, even in silence", 2.5, 10.0, 0, 0, 2.5, ""},
        {"a given length, even while sounding", 1.0, 0.0, 0, 100, 1.0, ""},
        {"a release tail", -1, 2.0, 0, 3.2, 3.2 + hold, ""},
        {"silence before the last event does not count", -1, 5.0, 0, 0.5, 5.0 + hold, ""},
        {"a note that starts at the last event", -1, 4.0, 4.0, 4.7, 4.7 + hold, ""},
        {"a sound that never ends", -1, 1.0, 0, 1e9, 1.0 + RenderLength::kTailLimitSeconds, "still sounding"},
        {"a stray event far away", -1, 38 * 3600.0, 0, 0, RenderLength::kLimitSeconds, "the last MIDI event is at 136800.0 s"},
    };
    for (const Case& c : cases) {
        RenderLength length = renderAt1kHz(c.fixed, c.lastEvent, c.soundFrom, c.soundUntil);
        // One block of 100 frames at 1000 Hz is 0.1 s, the most by which the end may miss; the
        // extra 0.0001 absorbs rounding.
        EXPECT_NEAR(double(length.frames()) / 1000.0, c.seconds, 0.1001) << c.what;
        if (*c.note) {
            EXPECT_NE(length.limitNote().find(c.note), std::string::npos) << c.what << ": " << length.limitNote();
        } else {
            EXPECT_EQ(length.limitNote(), "") << c.what;
        }
    }
}

TEST(ProgressLine, ShowsOnlyForLongRendersInPlaceOnATerminal) {
    struct Case {
        bool terminal;
        std::vector<double> wallTimes;   // one update each, rendering 1 s of 10 s per update
        // On a terminal, the update at 0.5 s shows nothing, 1.1 shows the second (2.0 s, 20 %),
        // 1.2 is too soon after it, and 1.4 shows the fourth; finish() then clears the line. In a
        // log, 1.4 is too soon as well and the next line comes at 6.2, with nothing added at the
        // end.
        std::string expected;
    } cases[] = {
        {true, {0.2, 0.5, 0.9}, ""},
        {false, {0.2, 0.5, 0.9}, ""},
        {true, {0.5, 1.1, 1.2, 1.4},
         "\rzelvo-host: rendering 2.0 s of 10.0 s (20 %)\033[K\rzelvo-host: rendering 4.0 s of 10.0 s (40 %)\033[K\r\033[K"},
        {false, {0.5, 1.1, 1.2, 1.4, 6.2},
         "zelvo-host: rendering 2.0 s of 10.0 s (20 %)\nzelvo-host: rendering 5.0 s of 10.0 s (50 %)\n"},
    };
    for (const Case& c : cases) {
        char* text = nullptr;
        size_t size = 0;
        // The stream writes into memory that grows as needed; `text` and `size` are only reliable
        // after a flush or close, so fclose comes before they are read. The buffer belongs to the
        // caller, who frees it.
        std::FILE* out = open_memstream(&text, &size);
        // Whether it is a terminal is passed in, so a memory stream can play both roles.
        ProgressLine progress(out, c.terminal);
        double rendered = 0.0;
        for (double wall : c.wallTimes) progress.update(rendered += 1.0, 10.0, wall);
        progress.finish();
        std::fclose(out);
        EXPECT_EQ(std::string(text, size), c.expected) << (c.terminal ? "terminal" : "log");
        std::free(text);
    }
}
