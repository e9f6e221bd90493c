#pragma once
// An X display for window tests: the one of DISPLAY when it works, else an Xvfb of this test program's
// own. Xvfb picks a free display number itself (-displayfd), so parallel test programs never share or
// race for a display. Started on first use only; stopped when the program ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace guitest {

class XServer : public ::testing::Environment {
public:
    static bool canOpen(const char* name) {
        Display* d = XOpenDisplay(name);
        if (!d) return false;
        XCloseDisplay(d);
        return true;
    }
    // Registers the environment (once) and starts the server when there is no usable display.
    static void ensure() {
        static bool tried = false;
        if (tried) return;
        tried = true;
        ::testing::AddGlobalTestEnvironment(new XServer);
        start();
    }
    static bool isReady() { return ready; }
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
    static const std::string& whyNot() { return reason; }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }

private:
    static void start() {
        const char* env = getenv("DISPLAY");
        if (env && *env && canOpen(env)) {
            ready = true;
            return;
        }
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            reason = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            reason = "no pipe";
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
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1280x24", "-nolisten", "tcp",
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
            std::string name = ":" + number;
            setenv("DISPLAY", name.c_str(), 1);
            pid = p;
            for (int i = 0; i < 100 && !ready; ++i) {
                ready = canOpen(name.c_str());
                if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (p > 0) {
            kill(p, SIGTERM);
            waitpid(p, nullptr, 0);
        }
        if (!ready) reason = "could not start Xvfb";
    }
    static inline bool ready = false;
    static inline std::string reason;
    static inline pid_t pid = 0;
};

}  // namespace guitest
