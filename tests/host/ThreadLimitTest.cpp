// zelvo-host at the user's limit of threads: a preloaded stand-in makes the Nth pthread_create of the
// program fail with EAGAIN, for every N up to the number of threads a run starts. Whichever thread
// cannot be started, the program never ends by a signal: it ends with status 1 and a line that says
// why, its outputs as they were, or does its work without that thread.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "JackTestSupport.h"
#include "ProgramRun.h"
#include "support/Preload.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace hosttest;
using zelvo::test::readFile;
using zelvo::test::UserDataScope;
using zelvo::test::writeFile;

namespace {

class ThreadLimit : public ::testing::Test {
protected:
    UserDataScope scope;
    fs::path dir = scope.root() / "files";
    fs::path out = scope.root() / "stdout", err = scope.root() / "stderr", counted = scope.root() / "threads";

    void SetUp() override { fs::create_directories(dir); }

    // The environment of a run whose Nth thread cannot start (none with 0) and that counts its threads.
    std::vector<std::string> limit(int failAt) {
        fs::remove(counted);
        return {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_FAIL_NTH_THREAD_LIBRARY),
                "ZELVO_FAIL_THREAD_AT=" + std::to_string(failAt), "ZELVO_COUNT_THREADS_IN=" + counted.string()};
    }
    // The threads the last run asked for.
    int threadsAskedFor() const { return int(readFile(counted).size()); }

    // Waits for the program's end, or for `text` on its standard output (false); a program that does
    // neither is killed after `limit`, far beyond any run's time, so that it fails instead of holding
    // the suite.
    static bool waitForEnd(pid_t pid, int* status, const fs::path& outFile = {}, const std::string& text = {},
                           std::chrono::seconds limit = std::chrono::seconds(300)) {
        for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
            if (::waitpid(pid, status, WNOHANG) == pid) return true;
            if (!text.empty() && readFile(outFile).find(text) != std::string::npos) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, status, 0);
        return true;
    }
    static std::string ending(int status) {
        if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
        return "status " + std::to_string(WEXITSTATUS(status));
    }
};

// A run whose thread could not be started and that failed for it: status 1 and one line that says why.
void expectSaidWhy(const std::string& label, int status, const std::string& err) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << label << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << ": " << err;
    EXPECT_EQ(err.rfind("zelvo-host: ", 0), 0u) << label << ": " << err;
    EXPECT_NE(err.find("Resource temporarily unavailable"), std::string::npos) << label << ": " << err;
}

}  // namespace

TEST_F(ThreadLimit, RenderEndsWithALineThatSaysWhyWhicheverThreadCannotStart) {
    const std::vector<std::string> args{"render", "--seconds", "0.5", "--rate", "8000", "-o", (dir / "out.wav").string()};
    int status = 0;
    ASSERT_TRUE(waitForEnd(start(args, out, err, {}, false, limit(0)), &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending(status) << ": " << readFile(err);
    const int threads = threadsAskedFor();
    ASSERT_GT(threads, 0) << "the stand-in saw no thread started";
    int failed = 0;
    for (int k = 1; k <= threads; ++k) {
        const std::string label = "thread " + std::to_string(k) + " of " + std::to_string(threads);
        writeFile(dir / "out.wav", "old out.wav");
        ASSERT_TRUE(waitForEnd(start(args, out, err, {}, false, limit(k)), &status));
        const std::string said = withoutProgress(readFile(err));
        EXPECT_FALSE(WIFSIGNALED(status)) << label << ": " << ending(status) << ": " << said;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            // A thread the render does without.
            EXPECT_EQ(wavSamples(dir / "out.wav").size(), 2u * 4000u) << label;
            continue;
        }
        ++failed;
        expectSaidWhy(label, status, said);
        EXPECT_EQ(readFile(dir / "out.wav"), "old out.wav") << label;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"out.wav"}) << label << ": a temporary was left";
    }
    // The plug-in's pool of workers is started by every render.
    EXPECT_GT(failed, 0);
}

TEST_F(ThreadLimit, PlayEndsWithALineThatSaysWhyWhicheverThreadCannotStart) {
    jacktest::Server server("zelvo-test-thread-limit-" + std::to_string(::getpid()), 48000, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const std::vector<std::string> args{"play", "--no-editor", "--save-state", (dir / "s.state").string()};
    // Plays until stopped; ends with status 0 and its state saved.
    const auto playsAndStops = [&](pid_t pid, int* status, const std::string& label) {
        if (waitForEnd(pid, status, out, "playing at")) return false;
        ::kill(pid, SIGINT);
        waitForEnd(pid, status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << label << ": " << ending(*status) << ": " << readFile(err);
        EXPECT_TRUE(fs::exists(dir / "s.state")) << label;
        return true;
    };
    int status = 0;
    ASSERT_TRUE(playsAndStops(start(args, out, err, {}, false, limit(0)), &status, "no limit")) << readFile(err);
    const int threads = threadsAskedFor();
    ASSERT_GT(threads, 0) << "the stand-in saw no thread started";
    int failed = 0;
    for (int k = 1; k <= threads; ++k) {
        const std::string label = "thread " + std::to_string(k) + " of " + std::to_string(threads);
        fs::remove(dir / "s.state");
        if (playsAndStops(start(args, out, err, {}, false, limit(k)), &status, label)) {
            // Done without it; but not without the first, the session's watch, started before anything
            // else: it bounds every wait of the player.
            EXPECT_NE(k, 1) << "played without its session's watch";
            continue;
        }
        const std::string said = jacktest::playerSaid(readFile(err));
        EXPECT_FALSE(WIFSIGNALED(status)) << label << ": " << ending(status) << ": " << said;
        ++failed;
        expectSaidWhy(label, status, said);
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << label << ": a state or temporary was left";
        EXPECT_EQ(readFile(out).find("playing at"), std::string::npos) << label;
    }
    EXPECT_GT(failed, 0);
}

TEST_F(ThreadLimit, EditorPngLeavesNothingBesideItsTargetWhicheverThreadCannotStart) {
    // The text drawing's GLib ends the program by a signal when one of its threads cannot start (its
    // rule, not ours): the picture is drawn before its output is opened, so such an end, like every
    // other, leaves the old picture and nothing beside it.
    const std::vector<std::string> args{"editor", "--png", (dir / "e.png").string()};
    // Where a core file of such an end goes, when the system writes one.
    const fs::path cwd = scope.root() / "cwd";
    fs::create_directories(cwd);
    int status = 0;
    ASSERT_TRUE(waitForEnd(start(args, out, err, cwd, false, limit(0)), &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending(status) << ": " << readFile(err);
    const int threads = threadsAskedFor();
    ASSERT_GT(threads, 0) << "the stand-in saw no thread started";
    for (int k = 1; k <= threads; ++k) {
        const std::string label = "thread " + std::to_string(k) + " of " + std::to_string(threads);
        writeFile(dir / "e.png", "old e.png");
        ASSERT_TRUE(waitForEnd(start(args, out, err, cwd, false, limit(k)), &status));
        const std::string said = readFile(err);
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"e.png"})
            << label << ", " << ending(status) << ": a temporary was left: " << said;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(readFile(dir / "e.png").rfind("\x89PNG\r\n\x1a\n", 0), 0u) << label;  // done without it
            continue;
        }
        EXPECT_EQ(readFile(dir / "e.png"), "old e.png") << label << ", " << ending(status);
        if (!WIFSIGNALED(status)) expectSaidWhy(label, status, said);
    }
}
