#pragma once
// A display for the tests that drive real X windows: always an Xvfb of this test binary's own, started
// on first use and stopped when the binary exits, or dies (its parent-death signal), never the server
// of an inherited DISPLAY: their synthetic clicks and keys would land on a user's screen. Once ready it
// answers every connection (support/XvfbProcess.h), the program's single one too. DISPLAY names it once
// it runs, for the programs the tests start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "support/HangBound.h"
#include "support/TestProcess.h"
#include "support/XvfbProcess.h"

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
    // A client connection of the test's own, tried again while the server has trouble accepting (a
    // loaded machine's). Null when it never answers.
    static Display* openClient() {
        Display* d = nullptr;
        for (int i = 0; i < zelvo::test::kHangSeconds * 50 && !d; ++i) {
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
        XvfbProcess server = startXvfb(xvfb);
        if (server.pid <= 0) {
            s.reason = server.reason;
            return;
        }
        setenv("DISPLAY", server.name.c_str(), 1);
        s.pid = server.pid;
        s.xtest = server.xtest;
        s.ready = true;
        std::atexit(&XServer::stop);
    }
};

}  // namespace guitest
