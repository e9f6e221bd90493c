// A data browser in a real window under X: a drag made with synthetic input (XTest) from a row down
// past the window's edge scrolls the list. On an Xvfb of the test
// program's own (started on first use), never an inherited display.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

// Last: Xlib's macros would clash with the headers above.
#include "support/XTestServer.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Sixty rows of 20 pixels in one column.
struct LongList : IDataBrowserDelegate {
    int32_t dbGetNumRows(CDataBrowser*) override { return 60; }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser*) override { return 150; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return 20; }
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t, int32_t, CDataBrowser*) override {
        context->setFillColor(CColor{uint8_t(row * 4), 90, 120, 255});
        context->drawRect(cell, kDrawFilled);
    }
};

struct DataBrowserWindow : ::testing::Test {
    LongList rows;
    Display* input = nullptr;
    CFrame* frame = nullptr;
    CDataBrowser* list = nullptr;
    void SetUp() override {
        if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
        input = guitest::XServer::openClient();  // retries while a new server settles
        ASSERT_NE(input, nullptr);
        int ev, err, major, minor;
        if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) GTEST_SKIP() << "the X server has no XTest extension";
        // The list ends at the window's bottom edge.
        frame = new CFrame(CRect(0, 0, 200, 150));
        list = new CDataBrowser(CRect(10, 10, 190, 150), &rows,
                                CDataBrowser::kVerticalScrollbar | CDataBrowser::kDontDrawFrame | CDataBrowser::kAutoDragScrolling, 8);
        frame->addView(list);
        ASSERT_TRUE(frame->open(0, "drag scroll test"));
        ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    }
    void TearDown() override {
        if (frame) frame->forget();  // before the rows it shows
        if (input) XCloseDisplay(input);
    }
    template <class P> bool pumpUntil(P pred) { return xtest::pumpUntil([&] { frame->runEventsOnce(5); }, pred); }
    bool viewable() { return xtest::isViewable(input, Window(frame->getNativeWindow())); }
    void moveTo(int x, int y) {
        int rx, ry;
        Window child;
        XTranslateCoordinates(input, Window(frame->getNativeWindow()), DefaultRootWindow(input), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(input, -1, rx, ry, CurrentTime);
        XSync(input, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(input, 1, down, CurrentTime);
        XSync(input, False);
    }
};

}  // namespace

// Past the edge, out of the window, the list scrolls while the button is held, and the release stops it.
TEST_F(DataBrowserWindow, DraggingPastTheWindowEdgeScrollsAList) {
    moveTo(60, 40);
    button(true);
    moveTo(60, 190);
    ASSERT_TRUE(pumpUntil([&] { return list->getScrollOffset().y > 0; })) << "the drag past the edge scrolls";
    const CCoord first = list->getScrollOffset().y;
    EXPECT_TRUE(pumpUntil([&] { return list->getScrollOffset().y > first; })) << "held there, it goes on";
    button(false);
    pumpUntil([&] { return !list->wantsIdle(); });
    const CCoord released = list->getScrollOffset().y;
    for (int i = 0; i < 20; ++i) frame->runEventsOnce(5);
    EXPECT_EQ(list->getScrollOffset().y, released) << "the release stops it";
    EXPECT_GT(released, 0);
}
