// A real window under X: synthetic input through the XTest extension clicks and drags a knob
// and chooses from a pop-up menu. Starts its own Xvfb when no display is usable.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/GuiTestUtil.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace guitest;

namespace {

bool canOpen(const char* name) {
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

bool hasXTest(Display* d) {
    int ev, err, major, minor;
    return XTestQueryExtension(d, &ev, &err, &major, &minor);
}

// Uses the display of DISPLAY when it works, else an Xvfb of our own for this test binary.
// Started on first use only, so the other tests of this binary never wait for it.
class XServer : public ::testing::Environment {
public:
    static void ensure() {
        static bool tried = false;
        if (tried) return;
        tried = true;
        start();
    }
    static void start() {
        const char* env = getenv("DISPLAY");
        if (env && *env && canOpen(env)) { ready = true; return; }
        if (access("/usr/bin/Xvfb", X_OK) != 0) { reason = "Xvfb is not installed"; return; }
        // Xvfb picks a free display number itself and writes it to the pipe when it is ready,
        // so parallel test processes never share or race for a display.
        int fds[2];
        if (pipe(fds) != 0) { reason = "no pipe"; return; }
        pid_t p = fork();
        if (p == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) { dup2(devnull, 1); dup2(devnull, 2); }
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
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
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    static inline bool ready = false;
    static inline std::string reason;
    static inline pid_t pid = 0;
};

::testing::Environment* const xserver = ::testing::AddGlobalTestEnvironment(new XServer);

struct WindowFixture : ::testing::Test {
    Display* input = nullptr;
    CFrame* frame = nullptr;
    void SetUp() override {
        XServer::ensure();
        if (!XServer::ready) GTEST_SKIP() << "no X display: " << XServer::reason;
        // A server that has just announced itself may still refuse a moment.
        for (int i = 0; i < 100 && !input; ++i) {
            input = XOpenDisplay(nullptr);
            if (!input) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(input, nullptr) << "cannot open " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
        if (!hasXTest(input)) GTEST_SKIP() << "the X server has no XTest extension";
    }
    void TearDown() override {
        if (frame) frame->forget();
        if (input) XCloseDisplay(input);
    }
    // Runs the frame's event loop until pred holds or two seconds pass.
    template <class P> bool pumpUntil(P pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            frame->runEventsOnce(5);
            if (pred()) return true;
        }
        return false;
    }
    bool viewable() {
        XWindowAttributes a;
        return XGetWindowAttributes(input, Window(frame->getNativeWindow()), &a) && a.map_state == IsViewable;
    }
    // Root coordinates of a point of the frame.
    void rootOf(int x, int y, int& rx, int& ry) {
        Window child;
        XTranslateCoordinates(input, Window(frame->getNativeWindow()), DefaultRootWindow(input), x, y, &rx, &ry, &child);
    }
    void moveTo(int x, int y) { int rx, ry; rootOf(x, y, rx, ry); XTestFakeMotionEvent(input, -1, rx, ry, CurrentTime); XSync(input, False); }
    void button(bool down) { XTestFakeButtonEvent(input, 1, down, CurrentTime); XSync(input, False); }
};

}  // namespace

TEST_F(WindowFixture, ClickAndDragAKnobWithSyntheticInput) {
    Recorder rec;
    frame = new CFrame(CRect(0, 0, 200, 120));
    CBitmap* s = strip(40, 40, rainbow(11));
    auto* knob = new CAnimKnob(CRect(50, 20, 90, 60), &rec, 1, 11, 40, s);
    knob->setLinearDrag();
    knob->setDefaultValue(0.5f);
    knob->setValue(0.2f);
    frame->addView(knob);
    ASSERT_TRUE(frame->open(0, "knob test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));

    moveTo(70, 50);
    button(true);
    for (int dy = 10; dy <= 40; dy += 10) {
        moveTo(70, 50 - dy);
        pumpUntil([&] { return !rec.values.empty() && rec.values.back() >= 0.2f + dy / 200.f - 1e-4f; });
    }
    button(false);
    ASSERT_TRUE(pumpUntil([&] { return rec.count("end") == 1; }));
    ASSERT_EQ(rec.count("begin"), 1);
    EXPECT_NEAR(knob->getValue(), 0.4f, 1e-4) << "40 pixels up of 200 for the whole range";

    // A double click puts it back to its default.
    moveTo(70, 40);
    button(true);
    button(false);
    button(true);
    button(false);
    EXPECT_TRUE(pumpUntil([&] { return knob->getValue() == 0.5f; }));
    s->forget();
}

TEST_F(WindowFixture, PopupMenuIsARealWindowAndReportsTheChoice) {
    Recorder rec;
    frame = new CFrame(CRect(0, 0, 200, 200));
    auto* menu = new COptionMenu(CRect(10, 10, 90, 30), &rec, 4);
    for (const char* t : {"one", "two", "three"}) menu->addEntry(t);
    frame->addView(menu);
    ASSERT_TRUE(frame->open(0, "menu test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));

    // The pop-up runs its own loop on this thread; the clicks come from another one.
    std::thread user([&] {
        Display* d = XOpenDisplay(nullptr);
        auto at = [&](int x, int y) {
            int rx, ry;
            Window child;
            XTranslateCoordinates(d, Window(frame->getNativeWindow()), DefaultRootWindow(d), x, y, &rx, &ry, &child);
            XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
            XSync(d, False);
        };
        auto click = [&] { XTestFakeButtonEvent(d, 1, True, CurrentTime); XSync(d, False); XTestFakeButtonEvent(d, 1, False, CurrentTime); XSync(d, False); };
        auto popupShown = [&] {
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
        };
        at(20, 20);
        click();
        for (int i = 0; i < 400 && !popupShown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Entries are 20 pixels high below the menu's bottom edge (y 30): the second is at 52..72.
        at(30, 30 + 2 + 20 + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        click();
        XCloseDisplay(d);
    });
    bool done = pumpUntil([&] { return rec.count("change") == 1; });
    user.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_EQ(menu->getText(), "two");
}
