// The data browser's style bits, each seen where a user meets it: the frame and the lines in the
// pixels, the scroll bars, a drag held near or past an edge, and the keyboard selection kept in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GuiTestUtil.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CDrawContext.h"

using namespace guitest;

namespace {

constexpr CColor kCell{200, 40, 40, 255};
constexpr CColor kLine{0, 255, 0, 255};
constexpr CColor kGround{0, 0, 0, 255};

// A grid of solid cells, rows x columns of 40 x 10; the arrow keys move the browser's selection as
// the panel's lists do, without asking for it to be made visible.
struct Grid : IDataBrowserDelegate {
    int32_t rows = 30, columns = 6;
    bool lines = true;
    CMouseEventResult pressAnswer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    std::vector<std::string> log;
    int32_t dbGetNumRows(CDataBrowser*) override { return rows; }
    int32_t dbGetNumColumns(CDataBrowser*) override { return columns; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser*) override { return 40; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return 10; }
    bool dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) override {
        width = 1;
        color = kLine;
        return lines;
    }
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t, int32_t, int32_t, CDataBrowser*) override {
        context->setFillColor(kCell);
        context->drawRect(cell, kDrawFilled);
    }
    CMouseEventResult dbOnMouseDown(const CPoint&, const CButtonState&, int32_t row, int32_t, CDataBrowser*) override {
        log.push_back("down " + std::to_string(row));
        return pressAnswer;
    }
    CMouseEventResult dbOnMouseMoved(const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override {
        log.push_back("moved");
        return kMouseEventHandled;
    }
    CMouseEventResult dbOnMouseUp(const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override {
        log.push_back("up");
        return kMouseEventHandled;
    }
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) override {
        if (key.virt != VKEY_DOWN && key.virt != VKEY_UP) return -1;
        browser->setSelectedRow(browser->getSelectedRow() + (key.virt == VKEY_DOWN ? 1 : -1));
        return 1;
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& l : log) n += l == what;
        return n;
    }
};

// A 400 x 300 frame with one browser at (20, 20) to (120, 80): 100 x 60, less than the grid.
struct BrowserFrame {
    Grid grid;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300));
    CDataBrowser* list;
    explicit BrowserFrame(int32_t style) {
        frame->setBackgroundColor(kGround);
        list = new CDataBrowser(CRect(20, 20, 120, 80), &grid, style, 8);
        frame->addView(list);
    }
    ~BrowserFrame() { frame->forget(); }
    BrowserFrame(const BrowserFrame&) = delete;
    BrowserFrame& operator=(const BrowserFrame&) = delete;
    void down(CPoint p) { frame->onMouseDown(p, CButtonState(kLButton)); }
    void move(CPoint p, int32_t buttons = kLButton) { frame->onMouseMoved(p, CButtonState(buttons)); }
    void up(CPoint p) { frame->onMouseUp(p, CButtonState(kLButton)); }
    void key(uint8_t virt) {
        VstKeyCode k;
        k.virt = virt;
        frame->onKeyDown(k);
    }
};

using B = CDataBrowser;

}  // namespace

TEST(DataBrowser, StyleBitsDrawTheFrameTheBarsAndTheLinesTheyName) {
    const struct {
        const char* name;
        int32_t style;
        bool frame, horizontal, vertical, columnLines, rowLines;
    } cases[] = {
        {"nothing but the frame", 0, true, false, false, false, false},
        {"no frame", B::kDontDrawFrame, false, false, false, false, false},
        {"both bars", B::kHorizontalScrollbar | B::kVerticalScrollbar | B::kDontDrawFrame, false, true, true, false, false},
        {"sideways only, column lines", B::kHorizontalScrollbar | B::kDontDrawFrame | B::kDrawColumnLines, false, true, false, true, false},
        {"down only, row lines, framed", B::kVerticalScrollbar | B::kDrawRowLines, true, false, true, false, true},
        {"all but auto-hide", 47 | B::kDrawColumnLines | B::kDrawRowLines, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserFrame f(c.style);
        EXPECT_EQ(f.list->hasHorizontalScrollbar(), c.horizontal);
        EXPECT_EQ(f.list->hasVerticalScrollbar(), c.vertical);
        const CRect area = f.list->getContentArea();
        const CCoord inset = c.frame ? 1 : 0;
        EXPECT_EQ(area, CRect(20 + inset, 20 + inset, 120 - inset - (c.vertical ? 8 : 0), 80 - inset - (c.horizontal ? 8 : 0)));

        CBitmap* shot = f.frame->renderToBitmap();
        // The frame is the outermost pixel ring, in the grid's line colour; without it cells reach the edge.
        EXPECT_TRUE(near(shot->getPixel(20, 35), c.frame ? kLine : kCell)) << "left edge";
        EXPECT_TRUE(near(shot->getPixel(80, 20), c.frame ? kLine : kCell)) << "top edge";
        // A bar is drawn over its strip instead of cells.
        EXPECT_EQ(near(shot->getPixel(116, 40), kCell), !c.vertical) << "right strip";
        EXPECT_EQ(near(shot->getPixel(80, 76), kCell), !c.horizontal) << "bottom strip";
        // The one-pixel gap after the first column (and the first row) holds a line or nothing.
        const int gapX = int(area.left) + 40, gapY = int(area.top) + 10;
        EXPECT_TRUE(near(shot->getPixel(gapX, gapY + 15), c.columnLines ? kLine : kGround)) << "column gap";
        EXPECT_TRUE(near(shot->getPixel(gapX - 20, gapY), c.rowLines ? kLine : kGround)) << "row gap";
        shot->forget();
    }
}

TEST(DataBrowser, AutoHiddenBarsComeOnlyWhileTheContentDoesNotFit) {
    BrowserFrame f(B::kHorizontalScrollbar | B::kVerticalScrollbar | B::kAutoHideScrollbars | B::kDontDrawFrame);
    EXPECT_TRUE(f.list->hasHorizontalScrollbar());
    EXPECT_TRUE(f.list->hasVerticalScrollbar());
    f.grid.rows = 3;
    f.grid.columns = 2;
    f.list->recalculateLayout(true);
    EXPECT_FALSE(f.list->hasHorizontalScrollbar());
    EXPECT_FALSE(f.list->hasVerticalScrollbar());
}

// A drag that began on a cell scrolls while the pointer is near or past an edge, on and on while it
// is held there (each idle pass of the frame), and stops with the release.
TEST(DataBrowser, AutoDragScrollingFollowsADragNearOrPastAnEdge) {
    const struct {
        const char* name;
        int32_t style;
        CPoint start;     // where the scroll offset begins
        CPoint to;        // the pointer, in frame coordinates
        int dx, dy;       // the sign of the scrolling expected
    } cases[] = {
        {"past the bottom", B::kAutoDragScrolling, CPoint(0, 0), CPoint(60, 130), 0, 1},
        {"inside the bottom row", B::kAutoDragScrolling, CPoint(0, 0), CPoint(60, 77), 0, 1},
        {"past the top", B::kAutoDragScrolling, CPoint(0, 100), CPoint(60, 5), 0, -1},
        {"past the right edge", B::kAutoDragScrolling, CPoint(0, 0), CPoint(200, 50), 1, 0},
        {"past the bottom-left corner", B::kAutoDragScrolling, CPoint(60, 0), CPoint(0, 100), -1, 1},
        {"in the middle", B::kAutoDragScrolling, CPoint(0, 50), CPoint(70, 50), 0, 0},
        {"without the bit", 0, CPoint(0, 0), CPoint(60, 130), 0, 0},
    };
    auto sign = [](CCoord v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserFrame f(c.style | B::kDontDrawFrame);
        f.list->setScrollOffset(c.start);
        f.down(CPoint(50, 45));
        ASSERT_EQ(f.grid.count("down " + std::to_string(int(c.start.y / 11) + 2)), 1) << "the press reached the cell's delegate";
        f.move(c.to);
        const CPoint moved = f.list->getScrollOffset();
        EXPECT_EQ(sign(moved.x - c.start.x), c.dx);
        EXPECT_EQ(sign(moved.y - c.start.y), c.dy);
        // Held still: the frame's idle passes go on scrolling the same way.
        f.frame->idle();
        f.frame->idle();
        const CPoint held = f.list->getScrollOffset();
        EXPECT_EQ(sign(held.x - moved.x), c.dx);
        EXPECT_EQ(sign(held.y - moved.y), c.dy);
        f.up(c.to);
        f.frame->idle();
        EXPECT_EQ(f.list->getScrollOffset(), held) << "the release ends it";
        EXPECT_FALSE(f.list->wantsIdle());
        EXPECT_EQ(f.grid.count("moved"), 0) << "a delegate that wants no moves hears of none";
        EXPECT_EQ(f.grid.count("up"), 0);
    }
}

TEST(DataBrowser, DragScrollingStopsAtTheEndAndPassesMovesToADelegateThatWantsThem) {
    BrowserFrame f(B::kAutoDragScrolling | B::kVerticalScrollbar | B::kDontDrawFrame);
    f.grid.pressAnswer = kMouseEventHandled;
    f.down(CPoint(50, 45));
    f.move(CPoint(50, 200));
    for (int i = 0; i < 200; ++i) f.frame->idle();
    const CRect area = f.list->getContentArea();
    EXPECT_EQ(f.list->getScrollOffset().y, f.list->getContentSize().y - area.getHeight()) << "no further than the last row";
    f.move(CPoint(50, 200), 0);  // the release went elsewhere: the next move ends the drag
    EXPECT_FALSE(f.list->wantsIdle());
    EXPECT_EQ(f.grid.count("moved"), 1);
    f.down(CPoint(50, 45));
    f.up(CPoint(50, 45));
    EXPECT_EQ(f.grid.count("up"), 1);
}

// A click on the last visible row, trembling a pixel or two while held, is no drag.
TEST(DataBrowser, ATrembleOfAPressNearTheEdgeScrollsNothing) {
    BrowserFrame f(B::kAutoDragScrolling | B::kDontDrawFrame);
    f.down(CPoint(50, 76));
    f.move(CPoint(52, 78));
    f.frame->idle();
    EXPECT_EQ(f.list->getScrollOffset(), CPoint(0, 0));
    f.move(CPoint(50, 80));
    EXPECT_GT(f.list->getScrollOffset().y, 0) << "four pixels make it a drag";
}

TEST(DataBrowser, AModalViewOpenedByThePressTakesNoDragScrolling) {
    struct Opening : Grid {
        CFrame* frame = nullptr;
        CView* dialog = nullptr;
        CMouseEventResult dbOnMouseDown(const CPoint& p, const CButtonState& b, int32_t r, int32_t c, CDataBrowser* d) override {
            frame->setModalView(dialog);
            return Grid::dbOnMouseDown(p, b, r, c, d);
        }
    } opening;  // outlives the frame that holds its list
    BrowserFrame f(B::kAutoDragScrolling | B::kDontDrawFrame);
    auto* dialog = new CViewContainer(CRect(200, 200, 300, 280));
    opening.frame = f.frame;
    opening.dialog = dialog;
    auto* list = new CDataBrowser(CRect(20, 100, 120, 160), &opening, B::kAutoDragScrolling | B::kDontDrawFrame, 8);
    f.frame->addView(list);
    CPoint press(50, 120);
    f.frame->onMouseDown(press, CButtonState(kLButton));
    CPoint past(60, 250);
    f.frame->onMouseMoved(past, CButtonState(kLButton));
    f.frame->idle();
    EXPECT_EQ(list->getScrollOffset(), CPoint(0, 0));
    EXPECT_FALSE(list->wantsIdle());
}

// With follow-focus the row or cell the keyboard moved to is scrolled into view; without the bit,
// or while another view has the focus, the list stays where it is.
TEST(DataBrowser, FollowFocusKeepsTheKeyboardSelectionInView) {
    const struct {
        const char* name;
        int32_t style;
        bool focused, follows;
    } cases[] = {
        {"follow-focus with the focus", B::kFollowFocusView, true, true},
        {"without the bit", 0, true, false},
        {"follow-focus without the focus", B::kFollowFocusView, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserFrame f(c.style | B::kDontDrawFrame);
        f.list->setSelectedRow(4);
        f.frame->setFocusView(c.focused ? f.list : nullptr);
        // Row 5 is the last fully visible one (60 pixels of 11-pixel rows): the keys walk past it.
        for (int i = 0; i < 6; ++i) {
            if (c.focused) f.key(VKEY_DOWN);
            else f.list->setSelectedRow(f.list->getSelectedRow() + 1);
        }
        ASSERT_EQ(f.list->getSelectedRow(), 10);
        const CRect row = f.list->getCellBounds(10, 0);
        const CRect visible = f.list->getVisibleContentRect();
        EXPECT_EQ(visible.top <= row.top && row.bottom <= visible.bottom, c.follows);

        // A grid whose delegate keeps its own selection names the cell: the fifth column.
        f.list->setScrollOffset(CPoint(0, 0));
        f.list->setFocusCell(2, 4);
        const CRect cell = f.list->getCellBounds(2, 4);
        const CRect now = f.list->getVisibleContentRect();
        EXPECT_EQ(now.left <= cell.left && cell.right <= now.right, c.follows);
    }
}
