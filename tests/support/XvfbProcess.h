#pragma once
// Starts an Xvfb for the window tests (support/XServer.h, support/PrivateXServer.h) and waits until it
// answers. Xvfb picks a free display number itself (-displayfd), so test programs running in parallel
// never share or race for one. It keeps its state when its last client leaves (-noreset): by default an
// X server resets then, and a connection made during the reset is closed unanswered, so a test whose
// own connection closed just before the program under test opens its single one would find the display
// refusing it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>

#include "support/HangBound.h"

namespace guitest {

struct XvfbProcess {
    pid_t pid = -1;      // the server, or -1 when none runs
    std::string name;    // ":N"
    std::string reason;  // why none runs
    bool xtest = false;  // the server has the X test extension

    // Ends the server (SIGTERM: Xvfb removes its socket and lock file on the way out, as after a logout;
    // SIGKILL: as a crash does) and waits for it.
    void end(int signal = SIGTERM) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);   // a halted server takes its SIGTERM only once it goes on
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// [test thread] `xvfb` is the program's path (found as a shell finds it). The server ends with the
// test program (its parent-death signal) unless ended before. Ready once it has answered a connection
// of the caller's own as itself (the connection's peer is the server started here). With an address
// space limit (KiB, as `ulimit -v` takes it) the server is one short of memory.
inline XvfbProcess startXvfb(const std::string& xvfb, unsigned long addressSpaceKiB = 0) {
    XvfbProcess server;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        server.reason = "no pipe";
        return server;
    }
    const pid_t parent = ::getpid();
    server.pid = ::fork();
    if (server.pid == 0) {
        // SIGTERM, not SIGKILL: Xvfb removes its socket and lock file in /tmp on the way out. The
        // parent may have died before the signal was asked for.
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
        const std::string fd = std::to_string(::dup(fds[1]));
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2100x1300x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // The number is written once the server listens; the bound only keeps a broken server from hanging.
    while (server.pid > 0 && ::poll(&p, 1, zelvo::test::kHangSeconds * 1000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (server.pid <= 0 || number.empty()) {
        server.end();
        server.reason = "could not start Xvfb";
        return server;
    }
    server.name = ":" + number;
    // Tried again while the server has trouble accepting (a loaded machine's), up to the suite's bound.
    bool ours = false, answered = false;
    for (int i = 0; i < zelvo::test::kHangSeconds * 50 && !answered; ++i) {
        if (Display* d = XOpenDisplay(server.name.c_str())) {
            answered = true;
            ucred peer{};
            socklen_t size = sizeof peer;
            ours = ::getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == server.pid;
            int opcode, event, error;
            server.xtest = XQueryExtension(d, "XTEST", &opcode, &event, &error);
            XCloseDisplay(d);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!ours) {
        server.end();
        server.reason = answered ? "another X server answered on " + server.name + ", not the Xvfb started for the tests"
                                 : "Xvfb on " + server.name + " did not answer";
        server.name.clear();
    }
    return server;
}

}  // namespace guitest
