// The player's end on its own (host/PlayEnd.h), in a child process each, since an end ends the
// process: once the end is decided, a stop beyond the ones it answers for ends the process at once
// with the decided status, whatever line waits; the line of an end a further stop decided never waits
// on a standard error nobody reads; a state that goes to a pipe says what went out when a further stop
// comes. The pipes here are nobody's but the test's: full ones stay full until the child has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "host/OutputFile.h"
#include "host/PlayEnd.h"
#include "support/HangBound.h"

namespace {

// A pipe whose write end is the child's standard error (or another descriptor), full or with room;
// the test's read end never blocks.
struct Pipe {
    int ends[2] = {-1, -1};
    explicit Pipe(bool full) {
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        ::fcntl(ends[1], F_SETPIPE_SZ, 65536);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        if (!full) return;
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string fill(4096, 'x');
        while (::write(ends[1], fill.data(), fill.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
    }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    // What is in it now, less the filling.
    std::string said() const {
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        const size_t from = text.find_first_not_of('x');
        return from == std::string::npos ? std::string() : text.substr(from);
    }
};

void takeStop(int signal) { playend::takeStop(signal); }

// Runs `body` in a child with `stderrTo` as its standard error and the stop handler of the player
// installed; its pid.
pid_t child(int stderrTo, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test program that changed its credentials (an ordinary user's run in a user namespace of
        // its own) is not dumpable, and neither is this fork of it, which runs no new program; and it
        // keeps a capability permitted that the looking thread holds only as permitted, not effective.
        // Either closes the fork's /proc/PID/task/TID/syscall to the test that looks where its threads
        // wait: the fork is made dumpable and gives up every capability, which it needs none of.
        ::prctl(PR_SET_DUMPABLE, 1);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2]{};
        ::syscall(SYS_capset, &header, none);
        ::dup2(stderrTo, STDERR_FILENO);
        struct sigaction action{};
        action.sa_handler = takeStop;
        sigemptyset(&action.sa_mask);
        for (int s : playend::kStopSignals) ::sigaction(s, &action, nullptr);
        body();
        ::_exit(99);
    }
    return pid;
}

// Whether a thread of the process waits in the system call `number` (write, poll).
bool waitsIn(pid_t pid, long number) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(task.path() / "syscall");
        long n = -1;
        if (file >> n && n == number) return true;
    }
    return false;
}

// Polls every 10 ms for at most the suite's bound: none a loaded machine reaches.
bool waitUntil(const std::function<bool()>& what) {
    for (int i = 0; i < zelvo::test::kHangSeconds * 100; ++i) {
        if (what()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The child's wait status once it has ended by itself; it is killed (and the test fails) when it
// still runs at the suite's bound.
std::string endOf(pid_t pid) {
    int status = 0;
    for (int i = 0; i < zelvo::test::kHangSeconds * 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : std::string("by ") + strsignal(WTERMSIG(status));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return "still running";
}

}  // namespace

TEST(PlayEnd, AStopBeyondTheDecidedEndEndsTheProcessAtOnceWhateverLineWaits) {
    // The end is decided with `stopsBefore` stops counted and answering for `answered` of them; its line
    // goes to standard error, full or not. Where a stop came beyond the end before the line, the line
    // does not wait; where it waits, one stop beyond the end ends the process with the end's status.
    struct Row {
        const char* what;
        int stopsBefore, answered;
        bool full;
        bool stopWhileWaiting;   // a stop is sent while the line waits
        std::string said;
    } rows[] = {
        {"an end of the first stop, its line taken", 1, 1, false, false, "zelvo-host: the end's line\n"},
        {"an end of the first stop, its line waiting, then a second stop", 1, 1, true, true, ""},
        {"an end of no stop (a bound), its line waiting, then a first stop", 0, 0, true, true, ""},
        {"an end a second stop decided, on a full standard error", 2, 1, true, false, ""},
        {"an end a second stop decided, its line taken", 2, 1, false, false, "zelvo-host: the end's line\n"},
        {"an end a close request decided after the first stop", 2, 1, true, false, ""},
    };
    for (const Row& row : rows) {
        Pipe errors(row.full);
        ASSERT_GE(errors.ends[1], 0) << std::strerror(errno);
        const bool closeRequest = std::string(row.what).find("close request") != std::string::npos;
        const pid_t pid = child(errors.ends[1], [&] {
            for (int k = 0; k < row.stopsBefore; ++k) playend::takeStop(k == 1 && closeRequest ? 0 : SIGINT);
            if (!playend::decide(7, row.answered)) ::_exit(98);
            playend::sayAndExit("the end's line");
        });
        if (row.stopWhileWaiting) {
            EXPECT_TRUE(waitUntil([&] { return waitsIn(pid, SYS_write); })) << row.what << ": the line never waited";
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(endOf(pid), "status 7") << row.what;
        EXPECT_EQ(errors.said(), row.said) << row.what;
    }
}

TEST(PlayEnd, TheFirstEndDecidedIsTheOneAndAnotherThreadsEndWaitsForIt) {
    // A thread decides the end and its line waits on a full standard error; the other thread's end
    // (PlayEnd::now) finds it decided and waits for it, saying nothing; a stop beyond the first end
    // ends the process with the first end's status.
    Pipe errors(true);
    const pid_t pid = child(errors.ends[1], [] {
        playend::takeStop(SIGINT);
        std::thread first([] {
            if (playend::decide(4, 1)) playend::sayAndExit("the first end");
        });
        while (!playend::decided()) std::this_thread::yield();
        playend::now("the second end", 5);
    });
    EXPECT_TRUE(waitUntil([&] { return waitsIn(pid, SYS_write); }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(endOf(pid), "status 4");
    EXPECT_EQ(errors.said(), "");
}

TEST(PlayEnd, AFurtherStopWhileTheStateGoesToAPipeSaysWhatWentOut) {
    // The state, 100,000 bytes, goes to a pipe of 65,536 the test reads at once, reads part of, or
    // never reads (60,000 bytes that the pipe takes whole in one row); the first stop came before (it ended the session), a second comes while the state
    // waits, or came before the save too. The second stop gives the save a short bound: a reader that
    // reads the rest once the save waits within it gets the whole state. The line says what happened: all out (a save, no line,
    // status 0 from the write's caller), part of it, or none. Where standard error is full too, the
    // second stop is beyond the end the save decides, so its line is not waited for: it ends with
    // status 1 and no line.
    struct Row {
        const char* what;
        bool fullBefore, readAll;
        std::string line;   // "" where the state is saved
        size_t out;
        bool secondBefore = false;
        bool errorsFull = false;
        bool readAfterStop = false;   // the test reads all once the save waits within its bound
    } rows[] = {
        {"the reader takes it all", false, true, "", 100000},
        {"the reader takes the pipe's worth, and the rest once the second stop came", false, false, "", 100000, false, false, true},
        {"the pipe takes it all, the second stop came before the save", false, false, "", 60000, true},
        {"the reader takes the pipe's worth, the second stop came before the save", false, false,
         "zelvo-host: a stop came while the state went to its output PATH: 65536 of 100000 bytes went out; the state there is "
         "incomplete\n",
         65536, true},
        {"the reader takes the pipe's worth", false, false,
         "zelvo-host: a stop came while the state went to its output PATH: 65536 of 100000 bytes went out; the state there is "
         "incomplete\n",
         65536},
        {"the pipe is full from the start", true, false,
         "zelvo-host: a stop came while the state waited on its output PATH; the state was not saved\n", 0},
        {"the pipe and standard error are full from the start", true, false, "", 0, false, true},
    };
    for (const Row& row : rows) {
        Pipe state(row.fullBefore), errors(row.errorsFull);
        ASSERT_GE(state.ends[1], 0) << std::strerror(errno);
        const std::string path = "/dev/fd/" + std::to_string(state.ends[1]);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(wake, 0);
        const pid_t pid = child(errors.ends[1], [&] {
            playend::takeStop(SIGINT);
            if (row.secondBefore) playend::takeStop(SIGTERM);
            OutputFile file;
            std::string error;
            if (!file.open(path, &error)) ::_exit(97);
            const bool saves = row.line.empty() && !row.errorsFull;
            const std::string bytes(saves ? row.out : 100000, 's');   // all of it went out where saved
            const bool saved = playend::writeState(file, bytes, playend::ReaderWait{wake, 1}, &error);
            ::_exit(saved ? 0 : 96);
        });
        std::string taken;
        char buffer[65536];
        if (row.readAll) {
            while (taken.size() < 100000 && waitUntil([&] {
                       const ssize_t n = ::read(state.ends[0], buffer, sizeof buffer);
                       if (n > 0) taken.append(buffer, size_t(n));
                       return n > 0;
                   })) {
            }
        }
        // Where the test does not read, the child waits once the pipe holds all it takes; with the
        // second stop come already, it ends there by itself.
        EXPECT_TRUE(waitUntil([&] {
            int held = 0;
            return row.readAll || row.secondBefore || (::ioctl(state.ends[0], FIONREAD, &held) == 0 && held == 65536 && waitsIn(pid, SYS_poll));
        })) << row.what;
        if (!row.secondBefore) ::kill(pid, SIGTERM);
        if (row.readAfterStop) {
            // The save took the stop and waits for room within its bound (poll(2) with a time limit),
            // or has ended.
            const auto waitsWithinTheBound = [&] {
                std::string number, fds, count, timeout;
                std::ifstream(std::filesystem::path("/proc/" + std::to_string(pid) + "/syscall")) >> number >> fds >> count >> timeout;
                // poll's timeout is an int: the register's upper half may be anything.
                const bool forever = timeout.size() >= 10 && timeout.compare(timeout.size() - 8, 8, "ffffffff") == 0;
                return number == std::to_string(SYS_poll) && !forever && timeout != "0x0";
            };
            const auto ended = [pid] {
                siginfo_t info{};
                return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
            };
            EXPECT_TRUE(waitUntil([&] { return waitsWithinTheBound() || ended(); })) << row.what;
            waitUntil([&] {
                for (ssize_t n; (n = ::read(state.ends[0], buffer, sizeof buffer)) > 0;) taken.append(buffer, size_t(n));
                return taken.size() >= 100000 || ended();
            });
        }
        const std::string end = endOf(pid);
        std::string line = row.line;
        if (const size_t at = line.find("PATH"); at != std::string::npos) line.replace(at, 4, path);
        const std::string rest = state.said();
        EXPECT_EQ(end, row.line.empty() && !row.errorsFull ? "status 0" : "status 1") << row.what;
        EXPECT_EQ(errors.said(), line) << row.what;
        EXPECT_EQ(taken.size() + rest.size(), row.out) << row.what;
        ::close(wake);
    }
}
