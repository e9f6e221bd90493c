// A folder on a file system that answers renameat2's flags with EINVAL, as FUSE and network file systems
// (a network share, a synced folder) do, for tests of the paths that fall back from RENAME_NOREPLACE.
// Where the test can mount one (root, in the test program's private mount namespace), a real FUSE file
// system: bindfs shows a folder of the test's own at the place asked for. Elsewhere the test runs again
// in a child process with the NoRenameFlags preload (tests/support/preload), where every folder is one;
// the test in the parent then only takes the child's verdict.
// A real FUSE file system never shows a rename onto a taken name to the fallback: the kernel answers
// EEXIST before the file system is asked. A test of what the fallback does with a taken name asks for
// Cover::StandInToo, which runs the child under the preload in every run, as root too, beside the
// mount.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Preload.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"

extern char** environ;

namespace zelvo::test {

class NoRenameFlags {
public:
    // FuseOrStandIn: the mount where the test can make one, else the child under the preload.
    // StandInToo: the child under the preload always, and the mount as well where it can be made.
    enum class Cover { FuseOrStandIn, StandInToo };

    // place: a folder of the test's own, made if missing; preloadLibrary: ZELVO_NO_RENAME_FLAGS_LIBRARY.
    // Afterwards either place is on such a file system (onHere()), or the child has run the test.
    NoRenameFlags(const std::filesystem::path& place, const std::filesystem::path& aside, const char* preloadLibrary,
                  Cover cover = Cover::FuseOrStandIn) {
        std::error_code ec;
        if (std::getenv(kChild)) {  // the preload makes every folder one
            std::filesystem::create_directories(place, ec);
            here_ = true;
            return;
        }
        if (cover == Cover::StandInToo) runInChild(preloadLibrary, "");
        std::filesystem::create_directories(aside, ec);
        const std::string refused = mounts_.fuse(aside, place);
        if (refused.empty()) {
            here_ = true;
            return;
        }
        if (cover == Cover::FuseOrStandIn) runInChild(preloadLibrary, refused);
    }
    // Whether this process goes on with the test on place.
    bool onHere() const { return here_; }
    // Undoes the mount before the test's folders go.
    void undo() { mounts_.undo(); }

private:
    static constexpr const char* kChild = "ZELVO_NO_RENAME_FLAGS_CHILD";

    void runInChild(const char* preloadLibrary, const std::string& whyNotMounted) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string log = ::testing::TempDir() + "no-rename-flags-" + test->name() + ".log";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("GTEST_", 0) != 0) env.push_back(entry);
        }
        env.push_back(std::string(kChild) + "=1");
        env.push_back("LD_PRELOAD=" + preloadAfterSanitizer(preloadLibrary));
        int spawned = 0;
        const pid_t child =
            startThisProgram(std::string(test->test_suite_name()) + "." + test->name(), std::move(env), log, &spawned);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string output = readFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "with the preloaded stand-in ("
            << (whyNotMounted.empty() ? std::string("run in every run") : "no FUSE mount here: " + whyNotMounted) << "):\n"
            << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }

    Mounts mounts_;
    bool here_ = false;
};

}  // namespace zelvo::test
