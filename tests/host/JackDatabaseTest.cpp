// JACK's metadata database after a process that held its lock was killed, as the watcher of a test run
// that shares the user's /dev/shm takes it back (support/TestProcess.h). Tried in the run's own
// /dev/shm, where the database is the run's alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "JackTestSupport.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kDatabase = "/dev/shm/jack_db-" + std::to_string(::getuid());

std::vector<std::string> regionFiles() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kDatabase, ec))
        if (entry.path().filename().string().rfind("__db.", 0) == 0) found.push_back(entry.path().filename().string());
    return found;
}

// A jackd halted just after it opened the database, its lock held (the preload of the suite's isolation
// check), until it is killed.
class HeldServer {
public:
    HeldServer(const std::string& name, const fs::path& signal) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0) env.push_back(*e);
        env.push_back(std::string("LD_PRELOAD=") + ZELVO_HOLD_JACK_DATABASE_LIBRARY);
        env.push_back("ZELVO_HOLD_JACK_DATABASE_IN=jackd");
        env.push_back("ZELVO_HOLD_JACK_DATABASE_SIGNAL=" + signal.string());
        env.push_back("JACK_NO_AUDIO_RESERVATION=1");
        std::vector<std::string> args{"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeldServer() { kill(); }
    // Waits until the server is halted in the database; the bound only ends a test whose server never gets there.
    bool held(const fs::path& signal) const {
        for (int i = 0; pid_ > 0 && i < 6000; ++i) {
            if (fs::exists(signal)) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The database of a server killed while it held the database's lock: left alone while that server
// still holds it, taken back once nothing does; then the next server starts and takes a client.
TEST(JackDatabase, AKilledHoldersLockIsTakenBackOnceNothingHoldsTheDatabase) {
    if (!zelvo::test::hasOwnSharedMemory()) GTEST_SKIP() << "the run has no /dev/shm of its own here, and the database would be the user's";
    zelvo::test::TempDir dir;
    const fs::path signal = dir / "held";
    {
        jacktest::ServerSlot slot(std::chrono::steady_clock::now() + jacktest::kStartDeadline);
        ASSERT_TRUE(slot.held()) << slot.failure();
        HeldServer server(slot.serverName(), signal);
        ASSERT_TRUE(server.held(signal)) << "jackd never opened its metadata database (package jackd2)";
        const std::vector<std::string> regions = regionFiles();
        ASSERT_FALSE(regions.empty()) << "no region files in " << kDatabase;

        zelvo::test::removeUnattachedJackDatabaseEnvironment();
        EXPECT_EQ(regionFiles(), regions) << "the database of a living server was taken";

        server.kill();
        zelvo::test::removeUnattachedJackDatabaseEnvironment();
        EXPECT_TRUE(regionFiles().empty()) << "the database nothing holds was left with its lock";
        EXPECT_TRUE(fs::exists(kDatabase / "metadata.db"));
    }
    // With the lock left, this server would hang at its start for good (the bound of its start fails it).
    jacktest::Server next("jack-database-next", 48000, 256);
    ASSERT_TRUE(next.ready()) << "the next JACK server did not start";
    jack_status_t status{};
    jack_client_t* client = jack_client_open(jacktest::clientName("after").c_str(), JackNoStartServer, &status);
    EXPECT_NE(client, nullptr) << "status 0x" << std::hex << status;
    if (client) jack_client_close(client);
}

}  // namespace
