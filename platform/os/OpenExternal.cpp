#include "platform/os/OpenExternal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/UserWaits.h"

namespace os {
namespace {

std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reportError(int report, int error) { (void)!::write(report, &error, sizeof error); }

// Ends a child that must not be waited for any longer: asked first, then killed, and reaped.
void stopChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 1000; waited += 10) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        ::poll(nullptr, 0, 10);
    }
    ::kill(pid, SIGKILL);
    waitFor(pid);
}

// The child's side of a start that reports its failure: execs, or writes errno into the close-on-exec
// report pipe. A successful exec closes the pipe with nothing written.
[[noreturn]] void execOrReport(const std::vector<char*>& argv, int report) {
    ::execvp(argv[0], argv.data());
    reportError(report, errno);
    ::_exit(127);
}

// The parent's side, once its own write end is closed: waits until the exec (or its failure) closes the
// last write end; 0 when nothing came, else the errno the child wrote. Closes the read end.
int reportedError(int report) {
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(report, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n > 0) got += std::size_t(n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(report);
    return got == sizeof error ? error : 0;
}

}  // namespace

int runProgram(const std::vector<std::string>& args, std::string* output, std::string* failure) {
    if (failure) failure->clear();
    if (args.empty() || args[0].empty()) return -1;
    const auto refused = [&](int error) {
        if (failure) *failure = "cannot start " + args[0] + ": " + std::strerror(error);
        return -1;
    };
    // A program killed by another than the end of the user waits (a crash, an OOM kill, a kill from
    // outside) gave no answer: said, so that it is not taken for one. A stop's signal that reached it
    // as well (Ctrl-C reaches the whole process group) is the stop's, seen here once it ended the waits.
    const auto ended = [&](int status) {
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (failure && WIFSIGNALED(status) && !userWaitsEnded())
            *failure = args[0] + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        return -1;
    };
    std::vector<char*> argv = argumentVector(args);  // built before fork: the child only execs
    // Close-on-exec, so no other program this process starts keeps the pipes open past our child. A
    // program that cannot be executed (missing, not executable, its interpreter missing) is told through
    // the report pipe as openExternal tells it: its exit status alone (127) could be the program's own.
    int fds[2] = {-1, -1}, report[2] = {-1, -1};
    if (output && ::pipe2(fds, O_CLOEXEC) != 0) return refused(errno);
    const auto closeOutput = [&] {
        if (!output) return;
        ::close(fds[0]);
        ::close(fds[1]);
    };
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        closeOutput();
        return refused(error);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        closeOutput();
        ::close(report[0]);
        ::close(report[1]);
        return refused(error);
    }
    if (pid == 0) {
        if (output) ::dup2(fds[1], 1);
        execOrReport(argv, report[1]);
    }
    ::close(report[1]);
    if (const int error = reportedError(report[0]); error != 0) {
        closeOutput();
        waitFor(pid);
        return refused(error);
    }
    int readFd = -1;
    if (output) {
        ::close(fds[1]);
        readFd = fds[0];
        output->clear();
    }
    // In short steps, so that an end of all waits (a host told to stop) is seen within one.
    for (;;) {
        if (userWaitsEnded()) {
            if (readFd >= 0) ::close(readFd);
            stopChild(pid);
            return -1;
        }
        if (readFd >= 0) {
            pollfd p{readFd, POLLIN, 0};
            if (::poll(&p, 1, kUserWaitCheckMs) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                output->append(buffer, size_t(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(readFd);
                readFd = -1;
            }
            continue;
        }
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return ended(status);
        if (r < 0 && errno != EINTR) return -1;
        ::poll(nullptr, 0, kUserWaitCheckMs);
    }
}

bool openExternal(const std::string& target, std::string* errorText) {
    if (errorText) errorText->clear();
    if (target.empty() || target[0] == '-') {
        if (errorText) *errorText = target.empty() ? "nothing to open" : "'" + target + "' would read as an option";
        return false;
    }
    const std::vector<std::string> args = {"xdg-open", target};
    std::vector<char*> argv = argumentVector(args);
    const auto refused = [&](int error) {
        if (errorText) *errorText = "cannot start " + args[0] + ": " + std::strerror(error);
        return false;
    };
    // The opener is started from an intermediate child that exits at once, so it is never left a
    // zombie and the caller does not wait for the application. Whether its exec worked is heard
    // through a close-on-exec pipe: a successful exec closes it with nothing written, a failed one
    // (no such program, not executable) writes its errno first; so is a refused second fork.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) return refused(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return refused(error);
    }
    if (pid == 0) {
        ::close(report[0]);
        const pid_t opener = ::fork();
        if (opener == 0) execOrReport(argv, report[1]);
        if (opener < 0) reportError(report[1], errno);
        ::_exit(0);
    }
    ::close(report[1]);
    waitFor(pid);
    if (const int error = reportedError(report[0]); error != 0) return refused(error);
    return true;
}

}  // namespace os
