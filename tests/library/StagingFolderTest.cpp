// Staging folders and the sweep that removes what killed imports left: a folder that a living import
// or installation holds, in this process or another, is never removed; one that nothing holds is, at
// any depth of the workspace; nothing else is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/AIResultInstaller.h"
#include "support/TempDir.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

// A staging folder as a process killed mid-import leaves it: made, written into, held by nobody.
fs::path abandonedStaging(const fs::path& parent, const std::string& tag) {
    std::string pattern = (parent / ("." + tag + "-staging-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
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
    EXPECT_TRUE(fs::is_directory(workspace / ".mine"));
    EXPECT_TRUE(fs::is_directory(workspace / "x-staging-abcdef"));
    EXPECT_TRUE(fs::is_symlink(workspace / ".import-staging-linked"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "Kept.zvp2"));

    // Once the import has put its folder in place, that folder is the user's: no sweep takes it.
    ASSERT_TRUE(live.moveTo((workspace / "Imported").string()));
    removeAbandonedStagingFoldersUnder(workspace.string());
    EXPECT_TRUE(fs::exists(workspace / "Imported" / "Coming.zvp2"));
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

}  // namespace
}  // namespace zelvo::test
