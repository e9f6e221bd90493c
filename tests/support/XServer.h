#pragma once
// A display for the tests that drive real X windows: always an Xvfb of this test binary's own, started
// on first use and stopped when the binary exits, or dies (its parent-death signal), never the server
// of an inherited DISPLAY: their synthetic clicks and keys would land on a user's screen. Xvfb picks a
// free display number itself (-displayfd), so test binaries running in parallel never share or race
// for one. DISPLAY names it once it runs, for the programs the tests start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "support/TestProcess.h"

namespace guitest {

class XServer {
public:
    // [test thread] True when a display is usable; reason() says why not. Under CI a display that
    // cannot be had, or one without the X test extension, fails the calling test: the README's set-up
    // installs both, and a suite whose window tests all skipped must not pass.
    static bool ensure() {
        static bool tried = false;
        if (!tried) {
            tried = true;
            start();
        }
        // A fatal failure, so that the test's body does not run after its SetUp's skip.
        if (zelvo::test::underCi() && (!state().ready || !state().xtest))
            ::testing::internal::AssertHelper(::testing::TestPartResult::kFatalFailure, __FILE__, __LINE__,
                                              "under CI a window test may not skip") =
                ::testing::Message() << (state().ready ? "the X server has no XTest extension" : state().reason);
        return state().ready;
    }
    static const std::string& reason() { return state().reason; }
    // The server's process id (0 when none runs), for a test that halts it as a busy machine would.
    static pid_t pid() { return state().pid; }
    static bool isReady() { return state().ready; }
    static bool ready() { return isReady(); }
    static const std::string& whyNot() { return reason(); }
    // A client connection of the test's own; a server that has just announced itself may still refuse
    // a moment. Null when it never answers.
    static Display* openClient() {
        Display* d = nullptr;
        for (int i = 0; i < 100 && !d; ++i) {
            d = XOpenDisplay(nullptr);
            if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return d;
    }
    static bool canOpen(const char* name) {
        Display* d = XOpenDisplay(name);
        if (!d) return false;
        XCloseDisplay(d);
        return true;
    }

private:
    struct State {
        bool ready = false;
        bool xtest = false;
        std::string reason;
        pid_t pid = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void stop() {
        if (state().pid > 0) {
            kill(state().pid, SIGTERM);
            waitpid(state().pid, nullptr, 0);
            state().pid = 0;
        }
    }
    static void start() {
        State& s = state();
        unsetenv("DISPLAY");  // whatever happens next, nothing here reaches an inherited display
        // Wherever the machine keeps it, as a shell finds it.
        const std::string xvfb = zelvo::test::programOnPath("Xvfb");
        if (xvfb.empty()) {
            s.reason = "Xvfb is not installed (not on PATH)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            s.reason = "no pipe";
            return;
        }
        const pid_t parent = getpid();
        pid_t p = fork();
        if (p == 0) {
            // SIGTERM, not SIGKILL: Xvfb removes its socket and lock file in /tmp on the way out. The
            // parent may have died before the signal was asked for.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(0);
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2100x1300x24", "-nolisten", "tcp",
                  (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd pf{fds[0], POLLIN, 0};
        char c;
        while (poll(&pf, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (p > 0 && !number.empty()) {
            const std::string name = ":" + number;
            setenv("DISPLAY", name.c_str(), 1);
            s.pid = p;
            std::atexit(&XServer::stop);
            // A server that has just announced itself may still refuse a moment, and so may one connection
            // of a few in a row while the last test program's server on the same number goes away: the
            // extension is asked on the connection that was had, never on a second one that may fail.
            for (int i = 0; i < 100 && !s.ready; ++i) {
                if (Display* d = XOpenDisplay(name.c_str())) {
                    int opcode, event, error;
                    s.xtest = XQueryExtension(d, "XTEST", &opcode, &event, &error);
                    XCloseDisplay(d);
                    s.ready = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        } else if (p > 0) {
            kill(p, SIGTERM);
            waitpid(p, nullptr, 0);
        }
        if (!s.ready) s.reason = "could not start Xvfb";
    }
};

}  // namespace guitest
