#include "platform/os/OpenExternal.h"
#include "support/HangBound.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern "C" void zelvo_refuse_next_fork();
extern "C" void zelvo_refuse_nothing();

namespace {

namespace fs = std::filesystem;

// PATH is `first` alone, or `first` before the run's own; the old one comes back however the test ends.
struct SearchPath {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    SearchPath(const fs::path& first, bool alone) { setenv("PATH", (alone ? first.string() : first.string() + ":" + saved).c_str(), 1); }
    ~SearchPath() {
        setenv("PATH", saved.c_str(), 1);
        zelvo_refuse_nothing();
    }
};

void writeScript(const fs::path& path, const std::string& body, fs::perms perms) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, perms);
}

TEST(OpenExternal, RunProgramPassesArgumentsWithoutAShell) {
    zelvo::test::TempDir dir;
    const std::string marker = (dir / "made; touch injected").string();
    // The whole text is one argument: a shell would have run the second command.
    EXPECT_EQ(os::runProgram({"touch", marker}), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_EQ(os::runProgram({"false"}), 1);
    EXPECT_EQ(os::runProgram({}), -1);
}

// A program that cannot be executed is no exit status of its own: -1 and the cause, with its output read
// or not, as a chooser and a question run it. One that ran and ended with 127 is answered as it ended;
// one killed by a signal (no stop of ours) is -1 and the signal.
TEST(OpenExternal, AProgramThatCannotStartIsAnsweredWithItsCause) {
    zelvo::test::TempDir dir;
    const fs::path empty = dir / "empty", unusable = dir / "unusable", orphan = dir / "orphan", ran = dir / "ran",
                   killed = dir / "killed";
    for (const fs::path& folder : {empty, unusable, orphan, ran, killed}) fs::create_directories(folder);
    writeScript(unusable / "zenity", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(orphan / "zenity") << "#!/nonexistent/bash\nexit 0\n";
    fs::permissions(orphan / "zenity", fs::perms::owner_all);
    writeScript(ran / "zenity", "echo chosen\nexit 127\n", fs::perms::owner_all);
    writeScript(killed / "zenity", "echo chosen\nkill -KILL $$\n", fs::perms::owner_all);
    struct Case {
        const char* what;
        fs::path path;
        int code;
        std::string cause;
    } const cases[] = {
        {"not installed", empty, -1, "cannot start zenity: No such file or directory"},
        {"not executable", unusable, -1, "cannot start zenity: Permission denied"},
        {"its interpreter missing", orphan, -1, "cannot start zenity: No such file or directory"},
        {"ran and ended with 127", ran, 127, ""},
        {"ran and was killed", killed, -1, "zenity was ended by signal 9 (Killed)"},
    };
    for (const Case& c : cases) {
        SearchPath path(c.path, true);
        for (const bool withOutput : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withOutput ? ", its output read" : ""));
            std::string output, notStarted = "left over";
            EXPECT_EQ(os::runProgram({"zenity", "--question"}, withOutput ? &output : nullptr, &notStarted), c.code);
            EXPECT_EQ(notStarted, c.cause);
            EXPECT_EQ(output, withOutput && (c.path == ran || c.path == killed) ? "chosen\n" : "");
        }
    }
}

TEST(OpenExternal, RefusesTargetsThatReadAsOptions) {
    std::string error;
    EXPECT_FALSE(os::openExternal("", &error));
    EXPECT_FALSE(os::openExternal("--help", &error));
    EXPECT_FALSE(error.empty());
}

// The opener is not there (a minimal system), cannot be executed, or no process can be had for it:
// each is answered with its cause, as the editor's box says it.
TEST(OpenExternal, AnOpenerThatCannotStartIsAnsweredWithItsCause) {
    zelvo::test::TempDir dir;
    const fs::path empty = dir / "empty", unusable = dir / "unusable";
    fs::create_directories(empty);
    fs::create_directories(unusable);
    writeScript(unusable / "xdg-open", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        fs::path path;
        bool refuseFork;
        std::string cause;
    } const cases[] = {
        {"not installed", empty, false, "cannot start xdg-open: No such file or directory"},
        {"not executable", unusable, false, "cannot start xdg-open: Permission denied"},
        {"no process to be had", empty, true, "cannot start xdg-open: Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        SearchPath path(c.path, true);
        if (c.refuseFork) zelvo_refuse_next_fork();
        std::string error = "left over";
        EXPECT_FALSE(os::openExternal("https://example.invalid/page", &error)) << c.what;
        EXPECT_EQ(error, c.cause) << c.what;
    }
}

// A started opener gets the target as one argument and is not waited for: it is still running (held
// until the test lets it go) when the call has answered.
TEST(OpenExternal, AStartedOpenerIsNotWaitedFor) {
    zelvo::test::TempDir dir;
    const fs::path bin = dir / "bin", go = dir / "go", got = dir / "got";
    fs::create_directories(bin);
    writeScript(bin / "xdg-open",
                "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\nprintf '%s' \"$1\" > '" + got.string() + ".part'\nmv '" +
                    got.string() + ".part' '" + got.string() + "'\n",
                fs::perms::owner_all);
    SearchPath path(bin, false);
    const std::string target = (dir / "a folder; touch injected").string();
    std::string error = "left over";
    ASSERT_TRUE(os::openExternal(target, &error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(got)) << "the opener ended before it was let go: the call waited for it";
    std::ofstream(go.string()).put('\n');
    for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !fs::exists(got); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(got);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, target);
}

}  // namespace
