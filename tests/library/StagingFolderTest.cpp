// Staging folders and the sweep that removes what killed imports left: a folder that a living import
// or installation holds, in this process or another, is never removed; one that nothing holds is, at
// any depth of the workspace; nothing else is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "library/AIResultInstaller.h"
#include "support/NoRenameFlags.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

// A staging folder as a process killed mid-import leaves it: made, marked, written into, held by nobody.
fs::path abandonedStaging(const fs::path& parent, const std::string& tag) {
    std::string pattern = (parent / ("." + tag + "-staging-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    writeFile(fs::path(pattern) / kStagingFolderMark, "");
    writeFile(fs::path(pattern) / "Half.zvp2", "{ \"name\": ");
    return pattern;
}

// Held through a descriptor of its own, as another process's import holds its folder.
struct HeldElsewhere {
    int fd;
    explicit HeldElsewhere(const fs::path& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldElsewhere() { ::close(fd); }
};

TEST(StagingFolders, ASweepRemovesOnlyWhatNoLivingImportHolds) {
    TempDir dir;
    const fs::path workspace = dir.path() / "Banks";
    const fs::path deep = workspace / "Pad" / "Pack";
    fs::create_directories(deep);

    StagingFolder live(workspace.string(), "import");  // this process's import, under way
    ASSERT_TRUE(live.ok());
    writeFile(fs::path(live.path()) / "Coming.zvp2", "{}");
    const fs::path elsewhere = abandonedStaging(workspace / "Pad", "import");
    HeldElsewhere held(elsewhere);
    const fs::path killed = abandonedStaging(workspace, "import");
    const fs::path killedDeep = abandonedStaging(deep, "ai-job_1");
    const fs::path killedInside = abandonedStaging(killed, "import");  // swept with its parent
    // Killed between mkdtemp and its mark: empty, so swept.
    std::string killedEarly = (workspace / "Pad" / ".import-staging-XXXXXX").string();
    ASSERT_NE(::mkdtemp(killedEarly.data()), nullptr);
    // Not staging folders: a hidden folder of the user's, a name that only looks alike, and a link.
    fs::create_directories(workspace / ".mine");
    fs::create_directories(workspace / "x-staging-abcdef");
    fs::create_directories(dir.path() / "outside");
    writeFile(dir.path() / "outside" / "Kept.zvp2", "{}");
    fs::create_directory_symlink(dir.path() / "outside", workspace / ".import-staging-linked");

    removeAbandonedStagingFoldersUnder(workspace.string());

    EXPECT_TRUE(fs::exists(fs::path(live.path()) / "Coming.zvp2"));
    EXPECT_TRUE(fs::exists(elsewhere / "Half.zvp2"));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedDeep));
    EXPECT_FALSE(fs::exists(killedInside));
    EXPECT_FALSE(fs::exists(killedEarly));
    EXPECT_TRUE(fs::is_directory(workspace / ".mine"));
    EXPECT_TRUE(fs::is_directory(workspace / "x-staging-abcdef"));
    EXPECT_TRUE(fs::is_symlink(workspace / ".import-staging-linked"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "Kept.zvp2"));

    // Once the import has put its folder in place, that folder is the user's: no sweep takes it, and it
    // holds no mark.
    ASSERT_TRUE(live.moveTo((workspace / "Imported").string()));
    removeAbandonedStagingFoldersUnder(workspace.string());
    EXPECT_TRUE(fs::exists(workspace / "Imported" / "Coming.zvp2"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(workspace / "Imported" / kStagingFolderMark)));
}

// What lies in the trash at the top of a disk (one mounted on a library folder) is the desktop's, restored as
// it went: the sweep leaves a killed import's folder in a trashed folder there. A folder of such a name
// elsewhere (at the top of a workspace on the home folder's disk) is the user's, and swept as any other.
TEST(StagingFolders, ASweepLeavesTheTrashOfADiskAlone) {
    TempDir dir;
    const fs::path workspace = dir.path() / "Banks";
    Mounts mounts;
    if (const std::string why = mounts.tmpfs(workspace / "Usb"); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(workspace / "Usb" / ".Trash-0" / "files" / "Pad");
    const fs::path trashed = abandonedStaging(workspace / "Usb" / ".Trash-0" / "files" / "Pad", "import");
    fs::create_directories(workspace / "Usb" / "Pad");
    const fs::path onTheDisk = abandonedStaging(workspace / "Usb" / "Pad", "import");
    fs::create_directories(workspace / ".Trash-0");
    const fs::path usersFolder = abandonedStaging(workspace / ".Trash-0", "import");
    removeAbandonedStagingFoldersUnder(workspace.string());
    EXPECT_TRUE(fs::exists(trashed / "Half.zvp2"));
    EXPECT_FALSE(fs::exists(onTheDisk));
    EXPECT_FALSE(fs::exists(usersFolder));
}

// A workspace the user moved to another disk and linked back under its name: the sweeps reach it through
// that link, where the imports made their folders, and follow no link below it.
TEST(StagingFolders, ASweepReachesAWorkspaceLinkedBackButNoLinkBelowIt) {
    TempDir dir;
    const fs::path moved = dir.path() / "disk" / "Banks";
    fs::create_directories(moved / "Pad");
    const fs::path workspace = dir.path() / "Banks";
    fs::create_directory_symlink(moved, workspace);
    fs::create_directories(dir.path() / "other");
    fs::create_directory_symlink(dir.path() / "other", workspace / "Pad" / "Other");
    const fs::path beyondALink = abandonedStaging(dir.path() / "other", "import");

    StagingFolder live(workspace.string(), "import");
    ASSERT_TRUE(live.ok());
    const fs::path killed = abandonedStaging(workspace, "import");
    const fs::path killedDeep = abandonedStaging(workspace / "Pad", "ai-job_1");
    removeAbandonedStagingFoldersUnder(workspace.string());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedDeep));
    EXPECT_TRUE(fs::is_directory(live.path()));
    EXPECT_TRUE(fs::exists(beyondALink / "Half.zvp2"));

    // The sweep an import makes in the folder it stages in, named through the link.
    const fs::path killedAgain = abandonedStaging(workspace, "import");
    removeAbandonedStagingFolders(workspace.string(), workspace.string());
    EXPECT_FALSE(fs::exists(killedAgain));
    EXPECT_TRUE(fs::is_directory(live.path()));
}

// An import's sweep starts in the folder it imports into. Where that folder, or one on the way down to it,
// was replaced by a link (to another disk, say), the folder is no longer the workspace's: nothing of what
// the link leads to is swept, a killed import's folder there neither. The workspace itself is linked back
// from another disk, as a user who moved it has it: a link there is followed, and what is below it swept.
TEST(StagingFolders, AnImportsSweepFollowsNoLinkBelowTheWorkspace) {
    struct Case {
        const char* linked;  // replaced by a link to the folder outside
        const char* start;   // where the import's sweep starts
    } cases[] = {
        {"Pad", "Pad"},
        {"Pad", "Pad/Deep"},
        {"Pad/Deep", "Pad/Deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.linked) + " a link, the sweep started in " + c.start);
        TempDir dir;
        const fs::path workspace = dir.path() / "Banks";
        fs::create_directories(dir.path() / "moved" / "Banks");
        fs::create_directory_symlink(dir.path() / "moved" / "Banks", workspace);
        const fs::path outside = dir.path() / "disk" / "Elsewhere";
        fs::create_directories((workspace / c.linked).parent_path());
        fs::create_directories(outside / "Deep");
        fs::create_directory_symlink(outside, workspace / c.linked);
        const fs::path linkedTo = outside / fs::path(c.start).lexically_relative(c.linked);
        // Folders there of this program's look: one marked with a file in it, one empty.
        const fs::path marked = abandonedStaging(linkedTo, "import");
        std::string empty = (linkedTo / ".import-staging-XXXXXX").string();
        ASSERT_NE(::mkdtemp(empty.data()), nullptr);
        // The same in a folder of the workspace's own, as deep: swept.
        fs::create_directories(workspace / "Lead" / "Deep");
        const fs::path killed = abandonedStaging(workspace / "Lead" / "Deep", "import");

        removeAbandonedStagingFolders(workspace.string(), (workspace / c.start).string());
        removeAbandonedStagingFolders(workspace.string() + "/", (workspace / "Lead/./Deep/").string());

        EXPECT_TRUE(fs::exists(marked / "Half.zvp2"));
        EXPECT_TRUE(fs::is_directory(empty));
        EXPECT_FALSE(fs::exists(killed));
    }
}

// Hidden folders of the user's whose names look like a staging folder's, each holding the user's files:
// no sweep removes them or anything in them, in the library's root or below it.
TEST(StagingFolders, ASweepKeepsTheUsersFoldersThatLookAlike) {
    struct LookAlike {
        const char* name;
        const char* why;
    };
    const LookAlike lookAlikes[] = {
        {".old-staging-backup", "a dot, a word, -staging- and six letters"},
        {".my-staging-folder", "the same with another word"},
        {".x-staging-abcdef", "a tag this program never uses"},
        {".import-staging-abc123", "this program's own name, but nothing of this program's in it"},
        {".ai-job_1-staging-Q1w2E3", "an installation's name, and the user's files"},
        {".import-staging-ab.def", "not six letters or digits after -staging-"},
    };
    TempDir dir;
    const fs::path workspace = dir.path() / "Banks";
    for (const fs::path& parent : {workspace, workspace / "Pad"})
        for (const LookAlike& l : lookAlikes) {
            fs::create_directories(parent / l.name / "Kept");
            writeFile(parent / l.name / "Mine.zvp2", "{}");
            writeFile(parent / l.name / "Kept" / "Deep.zvp2", "{}");
        }

    // This program's names with something else than its mark in the mark's place: a link to a file, a
    // folder.
    fs::create_directories(dir.path() / "outside");
    writeFile(dir.path() / "outside" / "File", "");
    const LookAlike falseMarks[] = {{".import-staging-Lnk123", "a link in the mark's place"},
                                    {".import-staging-Dir123", "a folder in the mark's place"}};
    for (const fs::path& parent : {workspace, workspace / "Pad"}) {
        fs::create_directories(parent / falseMarks[0].name / "Kept");
        fs::create_symlink(dir.path() / "outside" / "File", parent / falseMarks[0].name / kStagingFolderMark);
        fs::create_directories(parent / falseMarks[1].name / kStagingFolderMark);
        fs::create_directories(parent / falseMarks[1].name / "Kept");
        for (const LookAlike& l : falseMarks) {
            writeFile(parent / l.name / "Mine.zvp2", "{}");
            writeFile(parent / l.name / "Kept" / "Deep.zvp2", "{}");
        }
    }

    removeAbandonedStagingFoldersUnder(workspace.string());
    removeAbandonedStagingFolders(workspace.string(), workspace.string());

    for (const fs::path& parent : {workspace, workspace / "Pad"})
        for (const LookAlike& l : falseMarks) {
            EXPECT_TRUE(fs::exists(parent / l.name / "Mine.zvp2")) << parent / l.name << ": " << l.why;
            EXPECT_TRUE(fs::exists(parent / l.name / "Kept" / "Deep.zvp2")) << parent / l.name << ": " << l.why;
        }
    for (const fs::path& parent : {workspace, workspace / "Pad"})
        for (const LookAlike& l : lookAlikes) {
            EXPECT_TRUE(fs::exists(parent / l.name / "Mine.zvp2")) << parent / l.name << ": " << l.why;
            EXPECT_TRUE(fs::exists(parent / l.name / "Kept" / "Deep.zvp2")) << parent / l.name << ": " << l.why;
        }
}

TEST(StagingFolders, AStagingFolderGoesWithItsImportUnlessMovedIntoPlace) {
    TempDir dir;
    std::string path;
    {
        StagingFolder staging(dir.path().string(), "import");
        ASSERT_TRUE(staging.ok());
        path = staging.path();
        writeFile(fs::path(path) / "Half.zvp2", "{");
    }
    EXPECT_FALSE(fs::exists(path));
    StagingFolder none((dir.path() / "missing").string(), "import");
    EXPECT_FALSE(none.ok());
}


// On a file system without the exclusive rename (FUSE, a network share) an import's folder and files
// still come into place, and still replace nothing.
TEST(StagingFolders, MoveIntoPlaceWithoutTheExclusiveRename) {
    TempDir dir;
    const fs::path share = dir.path() / "share";
    NoRenameFlags mounted(share, dir.path() / "aside", ZELVO_NO_RENAME_FLAGS_LIBRARY,
                          NoRenameFlags::Cover::StandInToo);
    if (!mounted.onHere()) return;
    auto names = [](const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(fs::relative(it->path(), folder).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    };

    // A whole folder, as an archive's import moves it in: nothing of the staging comes with it.
    {
        StagingFolder staging(share.string(), "import");
        ASSERT_TRUE(staging.ok());
        writeFile(fs::path(staging.path()) / "Coming.zvp2", "{}");
        EXPECT_TRUE(staging.moveTo((share / "Imported").string()));
    }
    EXPECT_EQ(names(share / "Imported"), std::vector<std::string>{"Coming.zvp2"});
    // Onto a folder that took the name first: refused, and that folder keeps what it holds.
    fs::create_directories(share / "Taken");
    writeFile(share / "Taken" / "Mine.zvp2", "mine");
    {
        StagingFolder staging(share.string(), "import");
        ASSERT_TRUE(staging.ok());
        writeFile(fs::path(staging.path()) / "Coming.zvp2", "{}");
        EXPECT_FALSE(staging.moveTo((share / "Taken").string()));
    }
    EXPECT_EQ(names(share / "Taken"), std::vector<std::string>{"Mine.zvp2"});

    // File by file, as a bank's presets and an installation come in: a name in use gets " (1)".
    fs::create_directories(share / "Pad");
    writeFile(share / "Pad" / "A.zvp2", "mine");
    {
        StagingFolder staging(share.string(), "import");
        ASSERT_TRUE(staging.ok());
        fs::create_directories(fs::path(staging.path()) / "Sub");
        writeFile(fs::path(staging.path()) / "A.zvp2", "theirs");
        writeFile(fs::path(staging.path()) / "Sub" / "B.zvp2", "theirs");
        std::vector<std::string> placed;
        std::string error;
        EXPECT_TRUE(moveStagedFilesInto(staging.path(), (share / "Pad").string(), {"A.zvp2", "Sub/B.zvp2"}, placed, error))
            << error;
        EXPECT_EQ(placed, (std::vector<std::string>{"A (1).zvp2", "Sub/B.zvp2"}));
    }
    EXPECT_EQ(readFile(share / "Pad" / "A.zvp2"), "mine");
    EXPECT_EQ(readFile(share / "Pad" / "A (1).zvp2"), "theirs");
    // No staging folder is left.
    EXPECT_EQ(names(share), (std::vector<std::string>{"Imported", "Imported/Coming.zvp2", "Pad", "Pad/A (1).zvp2",
                                                      "Pad/A.zvp2", "Pad/Sub", "Pad/Sub/B.zvp2", "Taken", "Taken/Mine.zvp2"}));
    mounted.undo();
}

}  // namespace
}  // namespace zelvo::test
