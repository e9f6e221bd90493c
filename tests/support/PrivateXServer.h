#pragma once
// An Xvfb of one test's own, beside the test binary's shared display (support/XServer.h): the test
// may end it or halt it under the program it runs, as a logout or a stalled desktop session does,
// and no other test sees that. Xvfb picks a free display number itself (-displayfd). It ends with
// the object, or with the test binary (its parent-death signal).
//
// With an address space limit (KiB, as `ulimit -v` takes it) the server is one short of memory.
//
// A connection of the test's own to it must be closed before the server is ended: Xlib's default
// handler of a broken connection ends the process that holds it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace guitest {

class PrivateXServer {
public:
    explicit PrivateXServer(unsigned long addressSpaceKiB = 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(0);
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            if (addressSpaceKiB) {
                const rlimit limit{rlim_t(addressSpaceKiB) * 1024, rlim_t(addressSpaceKiB) * 1024};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            // The number is written to a descriptor the exec keeps.
            const int fd = ::dup(fds[1]);
            const std::string number = std::to_string(fd);
            ::execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "2100x1300x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (pid_ <= 0 || number.empty()) {
            end();
            return;
        }
        name_ = ":" + number;
        // A server that has just announced itself may still refuse a moment.
        for (int i = 0; i < 500 && !ready_; ++i) {
            if (Display* d = XOpenDisplay(name_.c_str())) {
                XCloseDisplay(d);
                ready_ = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!ready_) end();
    }
    ~PrivateXServer() { end(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // The display's name, ":N".
    const std::string& name() const { return name_; }
    // Ends the server as a logout does (SIGTERM), or as a crash does (SIGKILL), and waits for it.
    void end(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::kill(pid_, SIGCONT);   // a halted server takes its SIGTERM only once it goes on
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Halts the server (SIGSTOP) and lets it go on (SIGCONT): its clients' requests wait meanwhile.
    void halt() const {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    void resume() const {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

private:
    pid_t pid_ = -1;
    std::string name_;
    bool ready_ = false;
};

}  // namespace guitest
