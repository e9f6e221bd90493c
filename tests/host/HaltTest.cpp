// The suite's halts of processes: a test that halts a server or a daemon counts on it standing still
// once the halt returns, as a thread of it still running could answer a request the test meant to
// wait, or take one and hold its caller for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JackTestSupport.h"
#include "ProgramRun.h"
#include "support/Halt.h"
#include "support/Preload.h"
#include "support/PrivateXServer.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void pauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Sets the preload of the held thread in this process's environment for a scope (the servers the
// test starts inherit it), the earlier values back after it.
class HeldThreadScope {
public:
    HeldThreadScope(const std::string& program, const fs::path& release) {
        for (const char* name : {"LD_PRELOAD", "ZELVO_VFORK_PROGRAM", "ZELVO_VFORK_RELEASE"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            else saved_.emplace_back(name, std::string(1, '\0'));
        ::setenv("LD_PRELOAD", ZELVO_HOLD_THREAD_IN_VFORK_LIBRARY, 1);
        ::setenv("ZELVO_VFORK_PROGRAM", program.c_str(), 1);
        ::setenv("ZELVO_VFORK_RELEASE", release.c_str(), 1);
    }
    ~HeldThreadScope() {
        for (const auto& [name, value] : saved_)
            value == std::string(1, '\0') ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The process's threads that do not stand still, "TID (STATE)", once the halt `begin` started has
// returned (`returned`). The held thread's child is let go once the halt has stopped the main
// thread: a halt that waits for every thread returns only after that.
std::string notStandingStill(pid_t target, const fs::path& release, const std::function<void()>& begin,
                             const std::function<bool()>& returned) {
    const fs::path tidFile = release.string() + ".tid";
    std::string tid;
    while ((tid = readFile(tidFile)).empty()) pauseBriefly();
    tid.erase(tid.find('\n'));
    while (zelvo::test::threadState(target, tid.c_str()) != 'D') pauseBriefly();
    begin();
    bool released = false;
    const std::string main = std::to_string(target);
    while (!returned()) {
        if (!released && zelvo::test::threadState(target, main.c_str()) == 'T') {
            std::ofstream(release).put('\n');
            released = true;
        }
        pauseBriefly();
    }
    std::string running;
    for (const auto& task : fs::directory_iterator("/proc/" + main + "/task")) {
        const std::string id = task.path().filename().string();
        const char state = zelvo::test::threadState(target, id.c_str());
        if (state != 0 && state != 'T' && state != 't' && state != 'Z' && state != 'X') running += id + " (" + state + ") ";
    }
    if (!released) std::ofstream(release).put('\n');
    return running;
}

// A halt run on a thread of the test's own; whether it has returned.
class HaltOnAThread {
public:
    explicit HaltOnAThread(std::function<void()> halt) : halt_(std::move(halt)) {}
    ~HaltOnAThread() {
        if (thread_.joinable()) thread_.join();
    }
    void begin() {
        thread_ = std::thread([this] {
            halt_();
            done_ = true;
        });
    }
    bool returned() const { return done_; }

private:
    std::function<void()> halt_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

// Each way the suite halts a process, tried on a process one of whose threads waits where a stop
// does not reach it (for the child of its vfork): a JACK server of the test's own, an X server of its
// own, the stand-in of a JACK call that halts the player's server at that call, and the halt of the
// tests' FUSE daemons (a plain process here). Each returns only once every thread stands still.
TEST(Halt, EveryHaltReturnsOnlyOnceEachThreadOfTheProcessStandsStill) {
    // A JACK server of the test's own.
    {
        zelvo::test::TempDir dir;
        const fs::path release = dir / "release";
        std::optional<jacktest::Server> server;
        {
            const HeldThreadScope held("jackd", release);
            server.emplace("halt", 48000, 256);
        }
        if (!server->ready()) GTEST_SKIP() << "jackd did not start (package jackd2)";
        HaltOnAThread halt([&] { server->halt(); });
        EXPECT_EQ(notStandingStill(server->pid(), release, [&] { halt.begin(); }, [&] { return halt.returned(); }), "")
            << "the JACK server's halt returned before these of its threads stood still";
        server->resume();
    }
    // An X server of its own.
    {
        zelvo::test::TempDir dir;
        const fs::path release = dir / "release";
        std::optional<guitest::PrivateXServer> x;
        {
            const HeldThreadScope held("Xvfb", release);
            x.emplace();
        }
        ASSERT_TRUE(x->ready()) << "Xvfb did not start";
        HaltOnAThread halt([&] { x->halt(); });
        EXPECT_EQ(notStandingStill(x->pid(), release, [&] { halt.begin(); }, [&] { return halt.returned(); }), "")
            << "the X server's halt returned before these of its threads stood still";
        x->resume();
        x->end();
    }
    // A plain process, for the stand-in of a JACK call and for the halt of a FUSE daemon.
    const auto plainProcess = [](const fs::path& release) {
        const HeldThreadScope held("sleep", release);
        pid_t pid = -1;
        char sleep[] = "sleep", forever[] = "infinity";
        char* argv[] = {sleep, forever, nullptr};
        EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
        return pid;
    };
    const auto endPlain = [](pid_t pid) {
        ::kill(pid, SIGKILL);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, nullptr, 0);
    };
    // The stand-in of a JACK call: the player's first jack_connect halts the process it is given and
    // says so by a file.
    {
        jacktest::Server server("halt", 48000, 256);
        if (!server.ready()) GTEST_SKIP() << "jackd did not start (package jackd2)";
        zelvo::test::TempDir dir;
        const fs::path release = dir / "release", signal = dir / "held";
        const pid_t target = plainProcess(release);
        hosttest::Launch launch;
        launch.descriptors = {{1, dir / "out", O_WRONLY | O_CREAT | O_TRUNC}, {2, dir / "err", O_WRONLY | O_CREAT | O_TRUNC}};
        launch.env = {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_JACK_CALL_LIBRARY), "ZELVO_JACK_HOLD_CALL=jack_connect",
                      "ZELVO_JACK_HOLD_SERVER=" + std::to_string(target), "ZELVO_JACK_HOLD_SIGNAL=" + signal.string()};
        // The player starts once the held thread waits, so that the halt comes after.
        pid_t player = -1;
        const auto begin = [&] { player = hosttest::startWith({"play", "--no-editor", "--connect"}, launch); };
        EXPECT_EQ(notStandingStill(target, release, begin, [&] { return fs::exists(signal) || player <= 0; }), "")
            << "the stand-in of the JACK call went on before these threads of the process it halts stood still\n"
            << readFile(dir / "err");
        ::kill(player, SIGINT);
        ::kill(player, SIGCONT);
        ::waitpid(player, nullptr, 0);
        endPlain(target);
    }
    // The halt of the tests' FUSE daemons.
    {
        zelvo::test::TempDir dir;
        const fs::path release = dir / "release";
        const pid_t target = plainProcess(release);
        HaltOnAThread halt([&] { zelvo::test::haltProcess(target); });
        EXPECT_EQ(notStandingStill(target, release, [&] { halt.begin(); }, [&] { return halt.returned(); }), "")
            << "the halt returned before these threads stood still";
        endPlain(target);
    }
}
