#pragma once
// A usable X display for window tests: the one of DISPLAY when it opens, else an Xvfb of this
// test process's own, started on first use. Xvfb picks a free display number itself and writes
// it to a pipe when ready (-displayfd), so test processes running in parallel never share or race
// for a display. Include this header last: Xlib's macros clash with the toolkit's names.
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
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace xtest {

inline bool canOpen(const char* name) {
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

inline bool hasXTest(Display* d) {
    int ev, err, major, minor;
    return XTestQueryExtension(d, &ev, &err, &major, &minor);
}

class XServer {
public:
    // Starts the server once per process; ready() tells whether a display is usable.
    static void ensure() {
        static bool tried = false;
        if (tried) return;
        tried = true;
        start();
        // Stopped when the test process ends.
        std::atexit([] {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                pid = 0;
            }
        });
    }
    static bool ready() { return isReady; }
    static const std::string& reason() { return why; }

private:
    static void start() {
        const char* env = getenv("DISPLAY");
        if (env && *env && canOpen(env)) { isReady = true; return; }
        if (access("/usr/bin/Xvfb", X_OK) != 0) { why = "Xvfb is not installed"; return; }
        int fds[2];
        if (pipe(fds) != 0) { why = "no pipe"; return; }
        pid_t p = fork();
        if (p == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) { dup2(devnull, 1); dup2(devnull, 2); }
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2100x1200x24", "-nolisten", "tcp", (char*)nullptr);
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
            for (int i = 0; i < 100 && !isReady; ++i) {
                isReady = canOpen(name.c_str());
                if (!isReady) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (p > 0) {
            kill(p, SIGTERM);
            waitpid(p, nullptr, 0);
        }
        if (!isReady) why = "could not start Xvfb";
    }
    static inline bool isReady = false;
    static inline std::string why;
    static inline pid_t pid = 0;
};

// Opens the display for synthetic input, retrying while a new server settles; null when it cannot.
inline Display* openInputDisplay() {
    Display* d = nullptr;
    for (int i = 0; i < 100 && !d; ++i) {
        d = XOpenDisplay(nullptr);
        if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return d;
}

// Whether an override-redirect window (a pop-up menu) is mapped on the screen.
// Windows may vanish between listing and asking (a pop-up closing): such errors are expected.
inline int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

inline bool popupShown(Display* d) {
    XSetErrorHandler(&ignoreVanishedWindows);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            found = XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable;
        }
        if (children) XFree(children);
    }
    return found;
}

}  // namespace xtest
