// A real window under X: synthetic input through the XTest extension clicks and drags a knob and
// chooses from a pop-up menu; the window shows what the frame draws, text travels through the
// clipboard, and a host's X error handler stays its own and hears its errors. On an Xvfb of the test
// program's own (started on first use), never an inherited display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/HangBound.h"
#include "support/GuiTestUtil.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/X11Frame.h"

// Last: Xlib's macros would clash with the headers above.
#include "support/XTestServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace guitest;

namespace {

bool hasXTest(Display* d) {
    int ev, err, major, minor;
    return XTestQueryExtension(d, &ev, &err, &major, &minor);
}

struct WindowFixture : ::testing::Test {
    Display* input = nullptr;
    CFrame* frame = nullptr;
    void SetUp() override {
        if (!XServer::ensure()) GTEST_SKIP() << "no X display: " << XServer::reason();
        // A server that has just announced itself may still refuse a moment.
        for (int i = 0; i < zelvo::test::kHangSeconds * 50 && !input; ++i) {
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
    template <class P> bool pumpUntil(P pred) { return xtest::pumpUntil([&] { frame->runEventsOnce(5); }, pred); }
    bool viewable() { return xtest::isViewable(input, Window(frame->getNativeWindow())); }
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

namespace {

// A view that fills itself with one colour.
struct Patch : CView {
    CColor colour;
    Patch(const CRect& r, CColor c) : CView(r), colour(c) {}
    void draw(CDrawContext* context) override {
        context->setFillColor(colour);
        context->drawRect(getViewSize(), kDrawFilled);
        setDirty(false);
    }
};

// The colour of one pixel of a window as the X server holds it.
CColor windowPixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return CColor{1, 2, 3, 0};
    const unsigned long p = XGetPixel(image, 0, 0);
    Visual* v = DefaultVisual(d, DefaultScreen(d));
    auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return uint8_t(((p >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    CColor c{channel(v->red_mask), channel(v->green_mask), channel(v->blue_mask), 255};
    XDestroyImage(image);
    return c;
}

}  // namespace

TEST_F(WindowFixture, TheWindowShowsWhatTheFrameDrawsWhereItDrawsIt) {
    const CColor ground{10, 20, 30, 255}, first{200, 40, 90, 255}, second{30, 180, 250, 255}, other{250, 250, 10, 255};
    frame = new CFrame(CRect(0, 0, 160, 100));
    frame->setBackgroundColor(ground);
    // Red, green and blue apart, so that channels put in the wrong place show; off the origin, so that
    // a region put at the wrong place shows.
    auto* moving = new Patch(CRect(37, 21, 81, 63), first);
    auto* still = new Patch(CRect(100, 10, 150, 90), other);
    frame->addView(moving);
    frame->addView(still);
    ASSERT_TRUE(frame->open(0, "pixels test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    const Window w = Window(frame->getNativeWindow());
    struct Probe { int x, y; const CColor* want; };
    auto check = [&](const std::vector<Probe>& probes, const char* when) {
        for (const Probe& p : probes) {
            const CColor got = windowPixel(input, w, p.x, p.y);
            EXPECT_TRUE(near(got, *p.want)) << when << " at (" << p.x << ", " << p.y << "): " << int(got.red) << " " << int(got.green)
                                            << " " << int(got.blue);
        }
    };
    ASSERT_TRUE(pumpUntil([&] { return near(windowPixel(input, w, 50, 40), first); })) << "the first picture never reached the window";
    check({{0, 0, &ground}, {36, 40, &ground}, {37, 21, &first}, {80, 62, &first}, {81, 40, &ground}, {59, 63, &ground}, {120, 50, &other},
           {159, 99, &ground}},
          "first picture");

    // Only the changed view's region is drawn again: it lands where the view is, and the rest stays.
    moving->colour = second;
    moving->invalid();
    ASSERT_TRUE(pumpUntil([&] { return near(windowPixel(input, w, 50, 40), second); })) << "the changed view never reached the window";
    check({{36, 40, &ground}, {37, 21, &second}, {80, 62, &second}, {81, 40, &ground}, {59, 20, &ground}, {120, 50, &other}},
          "after the change");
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
        at(20, 20);
        click();
        for (int i = 0; i < 60000 && !xtest::popupShown(d); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

namespace {

// Another program's side of the CLIPBOARD selection, on a display connection of its own.
struct OtherProgram {
    Display* d = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom property = XInternAtom(d, "TEST_PASTE", False);
    ~OtherProgram() {
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
};

}  // namespace

TEST_F(WindowFixture, ClipboardTextTravelsBothWaysThroughTheXSelection) {
    frame = new CFrame(CRect(0, 0, 100, 60));
    ASSERT_TRUE(frame->open(0, "clipboard test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    const std::string copied = "50% Pad \xE2\x9C\x93";

    // Ours, pasted elsewhere: the frame answers the request from its event loop.
    ASSERT_TRUE(frame->setClipboardText(copied));
    OtherProgram other;
    XConvertSelection(other.d, other.clipboard, other.utf8, other.property, other.w, CurrentTime);
    XFlush(other.d);
    XEvent ev;
    ASSERT_TRUE(pumpUntil([&] { return XCheckTypedWindowEvent(other.d, other.w, SelectionNotify, &ev); }));
    ASSERT_NE(ev.xselection.property, None);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(other.d, other.w, other.property, 0, 4096, True, AnyPropertyType, &type, &format, &count, &remaining, &data),
              Success);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), copied);
    XFree(data);

    // Another program's text, pasted here: it answers from a thread of its own while the frame waits.
    const std::string theirs = "Warm Blanket";
    XSetSelectionOwner(other.d, other.clipboard, other.w, CurrentTime);
    XSync(other.d, False);
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        while (!stop) {
            if (XPending(other.d) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XEvent request;
            XNextEvent(other.d, &request);
            if (request.type != SelectionRequest) continue;
            const XSelectionRequestEvent& rq = request.xselectionrequest;
            XChangeProperty(other.d, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(theirs.data()), int(theirs.size()));
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.property = rq.property;
            reply.time = rq.time;
            XSendEvent(other.d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(other.d);
        }
    });
    std::string pasted;
    EXPECT_EQ(frame->getClipboardItemCount(), 1);
    EXPECT_EQ(frame->getClipboardItemType(0), CFrame::kClipboardText);
    EXPECT_TRUE(frame->getClipboardData(0, pasted));
    EXPECT_EQ(pasted, theirs);
    EXPECT_FALSE(frame->getClipboardData(1, pasted)) << "one item only";
    stop = true;
    owner.join();
}

namespace {
std::atomic<int> gHostErrors{0};
int hostHandler(Display*, XErrorEvent*) {
    ++gHostErrors;
    return 0;
}

// The errors the host's handler heard, by display; on the first, it looks at its other display, where
// an error of its own waits: the window's catch of its picture is in place all the while.
Display* gOtherDisplay = nullptr;
std::vector<Display*> gHeardOn;
int hostHandlerThatLooksElsewhere(Display* d, XErrorEvent*) {
    gHeardOn.push_back(d);
    if (gHeardOn.size() == 1 && gOtherDisplay) XSync(gOtherDisplay, False);
    return 0;
}
}  // namespace

// A host's own X error handler stays its own: the window catches only a refusal of its kept picture,
// around that request alone, and gives the handler back; the host's errors still reach it.
TEST_F(WindowFixture, TheHostsErrorHandlerStaysAndHearsItsErrors) {
    const XErrorHandler before = XSetErrorHandler(hostHandler);
    frame = new CFrame(CRect(0, 0, 160, 100));
    ASSERT_TRUE(frame->open(0, "error handler test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    frame->setSize(320, 200);   // a new picture
    frame->runEventsOnce(5);
    EXPECT_EQ(XSetErrorHandler(hostHandler), hostHandler) << "the window's handler stayed in place";
    gHostErrors = 0;
    XFreePixmap(input, Pixmap(0x3fffff));   // no such pixmap
    XSync(input, False);
    EXPECT_EQ(gHostErrors.load(), 1);
    XSetErrorHandler(before);
}

// The window's catch of a refused picture takes that request's error alone: a host's error that comes
// while the catch is in place, on the window's own display (a request of the host's sent before the
// picture's, answered in the same wait) or on another display of the host, reaches the host's handler.
TEST_F(WindowFixture, TheHostsErrorsDuringThePicturesCatchReachTheHostsHandler) {
    frame = new CFrame(CRect(0, 0, 160, 100));
    ASSERT_TRUE(frame->open(0, "error handler test"));
    ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    auto* x11 = dynamic_cast<X11Frame*>(frame->getPlatformFrame());
    ASSERT_NE(x11, nullptr);
    Display* window = x11->display();
    const XErrorHandler before = XSetErrorHandler(hostHandlerThatLooksElsewhere);
    gHeardOn.clear();
    gOtherDisplay = input;
    // Both requests name no pixmap; neither goes to its server before the picture's request.
    XFreePixmap(input, Pixmap(0x3fffff));
    XFreePixmap(window, Pixmap(0x3fffff));
    frame->setSize(320, 200);   // a new picture: its request, then a wait for the server's answer
    gOtherDisplay = nullptr;
    XSetErrorHandler(before);
    const std::vector<Display*> heard = gHeardOn;
    EXPECT_EQ(heard, (std::vector<Display*>{window, input})) << "the errors the host heard, on the window's display then the other";
}
