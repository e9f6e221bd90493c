#pragma once
// A display for the tests that drive real X windows: the one of DISPLAY when it works, else an Xvfb
// of this test binary's own, started on first use and stopped when the binary exits. Xvfb picks a free
// display number itself (-displayfd), so test binaries running in parallel never share or race for one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace guitest {

class XServer {
public:
    // [test thread] True when a display is usable; reason() says why not.
    static bool ensure() {
        static bool tried = false;
        if (!tried) {
            tried = true;
            start();
        }
        return state().ready;
    }
    static const std::string& reason() { return state().reason; }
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
        const char* env = getenv("DISPLAY");
        if (env && *env && canOpen(env)) {
            s.ready = true;
            return;
        }
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            s.reason = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            s.reason = "no pipe";
            return;
        }
        pid_t p = fork();
        if (p == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2100x1300x24", "-nolisten", "tcp",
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
            // A server that has just announced itself may still refuse a moment.
            for (int i = 0; i < 100 && !s.ready; ++i) {
                s.ready = canOpen(name.c_str());
                if (!s.ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (p > 0) {
            kill(p, SIGTERM);
            waitpid(p, nullptr, 0);
        }
        if (!s.ready) s.reason = "could not start Xvfb";
    }
};

}  // namespace guitest
