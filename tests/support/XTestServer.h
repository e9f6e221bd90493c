#pragma once
// Synthetic input for window tests (XTest) on the display that support/XServer.h provides, and a look
// at which pop-up windows are mapped. Include this header last: Xlib's macros clash with the
// toolkit's names.
#include "support/HangBound.h"
#include "support/XServer.h"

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

using guitest::XServer;

inline bool canOpen(const char* name) { return XServer::canOpen(name); }

inline bool hasXTest(Display* d) {
    int ev, err, major, minor;
    return XTestQueryExtension(d, &ev, &err, &major, &minor);
}

// Runs one pass of an event loop (a frame's, or a host's timer) at a time until pred holds. The bound
// is only there for a hung test: on a loaded machine a window can take seconds to map or redraw.
template <class Step, class Pred> bool pumpUntil(Step step, Pred pred, std::chrono::seconds bound = zelvo::test::kHangBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (pred()) return true;
    }
    return false;
}

inline bool isViewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Opens the display for synthetic input, retrying while a new server settles; null when it cannot.
inline Display* openInputDisplay() { return XServer::openClient(); }

// Whether an override-redirect window (a pop-up menu) is mapped on the screen.
// Windows may vanish between listing and asking (a pop-up closing): such errors are expected.
inline int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

// Its top-left corner on the screen goes to x and y, when given.
inline bool popupShown(Display* d, int* x = nullptr, int* y = nullptr) {
    XSetErrorHandler(&ignoreVanishedWindows);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            found = XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable;
            if (found && x) *x = a.x;
            if (found && y) *y = a.y;
        }
        if (children) XFree(children);
    }
    return found;
}

// A close request (WM_DELETE_WINDOW) to a window, as a window manager's close button sends it.
inline void requestClose(Display* d, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
}

}  // namespace xtest
