// The suite's turns with JACK's metadata database where a run shares the user's /dev/shm: a JACK
// server that ends cleanly removes the database's files, and a process that opens the database
// meanwhile (a server as it starts, a client as it opens) can die of SIGBUS in the database library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JackTestSupport.h"
#include "support/Preload.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void pause20ms() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Whether a process started with `mark` in its environment waits in flock for the file (a waiter's
// line of the kernel's table of locks: "N: -> FLOCK ADVISORY WRITE PID MAJ:MIN:INODE ...").
bool waitsForLock(int fd, const std::string& mark) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return false;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev), static_cast<unsigned long long>(file.st_ino));
    std::istringstream locks(readFile("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        const size_t at = line.find(id);
        if (line.find("->") == std::string::npos || at == std::string::npos) continue;
        const std::string before = line.substr(0, at);
        const std::string pid = before.substr(before.find_last_of(' ') + 1);
        if (readFile("/proc/" + pid + "/environ").find(mark) != std::string::npos) return true;
    }
    return false;
}

bool jackTableHas(const std::string& server) {
    return readFile("/dev/shm/jack-shm-registry").find("jack-" + std::to_string(::getuid()) + ":" + server + ":") != std::string::npos;
}

}  // namespace

// Run by the table below as a test program of a run of its own that shares the user's /dev/shm: its
// server up first (but for the start's row), it says "ready" in ZELVO_TURN_DIR/said and, once the
// file "go" is there, takes its step and says "done".
TEST(JackDatabaseTurn, DISABLED_Step) {
    const char* stepVariable = std::getenv("ZELVO_TURN_STEP");
    const char* dirVariable = std::getenv("ZELVO_TURN_DIR");
    ASSERT_TRUE(stepVariable && dirVariable);
    const std::string step = stepVariable;
    const fs::path dir = dirVariable;
    ASSERT_FALSE(zelvo::test::hasOwnSharedMemory()) << "the run has a /dev/shm of its own";
    const auto say = [&](const std::string& line) { std::ofstream(dir / "said", std::ios::app) << line << "\n"; };
    const auto go = [&] {
        while (!fs::exists(dir / "go")) pause20ms();
    };
    if (step == "start") {
        say("ready");
        go();
        jacktest::Server server("turn", 48000, 256);
        say(server.ready() ? "done" : "not started");
        return;
    }
    jacktest::Server server("turn", 48000, 256);
    ASSERT_TRUE(server.ready());
    say("ready " + server.name() + " " + zelvo::test::testRunFolder().string());
    go();
    if (step == "end") {
        server.stop();
    } else if (step == "kill") {
        server.kill();
    } else if (step == "open") {
        jack_status_t status{};
        jack_client_t* client = jacktest::openClient("turn", &status);
        ASSERT_TRUE(client);
        jack_client_close(client);
    } else if (step == "phrase") {
        jacktest::PhraseClient phrase({}, 16);
        ASSERT_TRUE(phrase.ok());
    } else if (step == "watcher") {
        for (;;) ::pause();   // killed: the run's watcher ends its server
    }
    say("done");
}

// Where a run shares the user's /dev/shm, each way the suite starts or ends a JACK server or opens a
// client of its own waits for the turn another holds (here this test, as a player opening its client
// holds it), and takes its step once the turn is let go: a server's start, its end, a killed server
// started and ended again to take back its row of JACK's table, a client's open, the phrase client's,
// and the watcher of a killed run, which kills its servers and takes their rows back.
TEST(JackDatabaseTurn, EveryStartEndAndOpenWaitsForTheTurnWhereTheRunSharesDevShm) {
    if (!jacktest::Server("turn-probe", 48000, 256).ready()) GTEST_SKIP() << "jackd did not start (package jackd2)";
    const std::string turnFile = zelvo::test::jackTurnFolder() + "/zelvo-host-jack-open";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const char* step : {"start", "end", "kill", "open", "phrase", "watcher"}) {
        SCOPED_TRACE(step);
        zelvo::test::TempDir dir;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ZELVO_TEST_RUN=", 0) != 0 && entry.rfind("GTEST_", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("ZELVO_TEST_RUN=");
        env.push_back("LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_NO_PRIVATE_MOUNTS_LIBRARY));
        env.push_back("ZELVO_REFUSE_MOUNT_STEP=shm");
        env.push_back(std::string("ZELVO_TURN_STEP=") + step);
        env.push_back("ZELVO_TURN_DIR=" + dir.path().string());
        std::vector<std::string> args{self, "--gtest_also_run_disabled_tests", "--gtest_filter=JackDatabaseTurn.DISABLED_Step"};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir.path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto said = [&] { return readFile(dir.path() / "said"); };
        const auto all = [&] { return "its output:\n" + readFile(dir.path() / "out") + "its errors:\n" + readFile(dir.path() / "err"); };
        int status = 0;
        bool ended = false;
        while (said().find("ready") == std::string::npos && !(ended = ::waitpid(child, &status, WNOHANG) == child)) pause20ms();
        ASSERT_FALSE(ended) << "the step's program ended before it was ready\n" << all();
        std::string ready, server, folder;
        std::istringstream(said()) >> ready >> server >> folder;
        fs::create_directories(fs::path(turnFile).parent_path());
        const int turn = ::open(turnFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(turn, 0) << std::strerror(errno);
        while (::flock(turn, LOCK_EX) != 0 && errno == EINTR) {
        }
        std::ofstream(dir.path() / "go").put('\n');
        bool waits = false, reaped = false;
        if (std::string(step) == "watcher") {
            // The run's folder goes once its watcher is done.
            ASSERT_FALSE(folder.empty()) << said();
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            const std::string mark = "ZELVO_TURN_DIR=" + dir.path().string() + std::string(1, '\0');
            while (!(waits = waitsForLock(turn, mark)) && fs::exists(folder)) pause20ms();
            EXPECT_TRUE(waits) << "the watcher took the run's servers back while the turn was held";
            ::close(turn);
            while (fs::exists(folder)) pause20ms();
            EXPECT_FALSE(jackTableHas(server)) << "JACK's table of servers keeps the row of " << server;
            continue;
        }
        const std::string waitLine = "test run: waiting for the turn at JACK's database (";
        while (!(waits = readFile(dir.path() / "err").find(waitLine) != std::string::npos) && said().find("done") == std::string::npos &&
               !(reaped = ::waitpid(child, &status, WNOHANG) == child))
            pause20ms();
        EXPECT_TRUE(waits) << "the step went ahead while the turn was held\n" << all();
        EXPECT_EQ(said().find("done"), std::string::npos) << all();
        ::close(turn);
        if (!reaped) ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all();
        EXPECT_NE(said().find("done"), std::string::npos) << all();
    }
}
