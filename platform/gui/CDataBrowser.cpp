/*
 * Shows a scrollable grid whose counts, sizes and drawing come from a delegate, which is asked
 * again each time instead of being cached. recalculateLayout turns the delegate's answers into
 * contentSize and the two bar flags, and scrolling is clamped against those, so it has to run
 * again when the delegate's data changes. Drawing and hit testing share one conversion: a content
 * point is the parent point minus the content area's corner plus scroll. A press goes to a scroll
 * bar or to the delegate, and the moves and release after it follow the state that press left
 * behind.
 */
#include "platform/gui/CDataBrowser.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace {

constexpr CColor kDefaultScroller{126, 133, 146, 255};
constexpr CColor kScrollTrack{0, 0, 0, 60};
constexpr CColor kDefaultFrame{72, 80, 94, 255};
// Keeps the scroller large enough to grab in a long list: a 100-pixel bar showing 100 of 10000
// pixels would otherwise get a scroller of 1 pixel.
constexpr CCoord kMinScroller = 12;
constexpr CCoord kWheelStep = 3;  // rows per wheel notch
// A press must move this far (pixels) before it counts as a drag: the tremble of a click on the
// last visible row scrolls nothing.
constexpr CCoord kDragThreshold = 4;

}  // namespace

CDataBrowser::CDataBrowser(const CRect& r, IDataBrowserDelegate* d, int32_t s, CCoord barWidth, CBitmap* bg)
    : CView(r), delegate(d), style(s), scrollbarWidth(barWidth) {
    // The delegate interface has no reference count of its own, so the cast finds out whether this
    // object has one. A null delegate fails the cast too. The destructor repeats the same test to
    // keep the count balanced.
    if (auto* object = dynamic_cast<CBaseObject*>(delegate)) object->remember();
    if (bg) setBackground(bg);
    setWantsFocus(true);
}

CDataBrowser::~CDataBrowser() {
    if (auto* object = dynamic_cast<CBaseObject*>(delegate)) object->forget();
}

bool CDataBrowser::attached(CView* parent) {
    bool ok = CView::attached(parent);
    if (delegate) delegate->dbAttached(this);
    // Comes after dbAttached, so that rows or widths the delegate sets up there are already
    // counted.
    recalculateLayout(true);
    return ok;
}

bool CDataBrowser::removed(CView* parent) {
    // Idle calls are switched off first, so no drag scrolling outlives the list's place in its
    // parent.
    endDragScroll();
    if (delegate) delegate->dbRemoved(this);
    return CView::removed(parent);
}

void CDataBrowser::setViewSize(const CRect& rect, bool inv) {
    CView::setViewSize(rect, inv);
    recalculateLayout(true);
}

// Takes one consistent set of the delegate's numbers. Negative counts become 0 and the row height
// is at least 1, so with a delegate the row pitch (height plus line) can be divided by. Without
// one everything is 0.
CDataBrowser::Grid CDataBrowser::grid() {
    Grid g;
    if (!delegate) return g;
    g.rows = std::max(0, delegate->dbGetNumRows(this));
    g.columns = std::max(0, delegate->dbGetNumColumns(this));
    g.rowHeight = std::max<CCoord>(1, delegate->dbGetRowHeight(this));
    CColor c;
    CCoord w = 0;
    if (delegate->dbGetLineWidthAndColor(w, c, this)) g.lineWidth = std::max<CCoord>(0, w);
    return g;
}

// Adds up widths because columns may differ. Passing the column count itself gives the full width
// including a line after the last column.
CCoord CDataBrowser::columnLeft(int32_t column, const Grid& g) {
    CCoord x = 0;
    for (int32_t c = 0; c < column; ++c) x += delegate->dbGetCurrentColumnWidth(c, this) + g.lineWidth;
    return x;
}

void CDataBrowser::recalculateLayout(bool rememberSelection) {
    Grid g = grid();
    // The line after the last column is taken off again: columns of 50 and 30 with a 1-pixel line
    // give 82 - 1 = 81. Rows keep theirs, so 10 rows of 20 are 210 high.
    contentSize.x = g.columns > 0 ? columnLeft(g.columns, g) - g.lineWidth : 0;
    contentSize.y = g.rows * (g.rowHeight + g.lineWidth);
    // Each bar takes room from the other direction, so the decision is made twice.
    bool autoHide = style & kAutoHideScrollbars;
    // The first pass must measure the area without bars. With an area of 100 by 100, 8-pixel bars
    // and content of 95 by 200, pass one turns on only the vertical bar; pass two sees a width of
    // 92 and adds the horizontal one. The 0.5 keeps a fractional excess from calling up a bar.
    showHorizontal = showVertical = false;
    for (int pass = 0; pass < 2; ++pass) {
        CRect area = getContentArea();
        showHorizontal = (style & kHorizontalScrollbar) && (!autoHide || contentSize.x > area.getWidth() + 0.5);
        showVertical = (style & kVerticalScrollbar) && (!autoHide || contentSize.y > area.getHeight() + 0.5);
    }
    // The selection can vanish here without a dbSelectionChanged call; that notice is sent from
    // setSelectedRow.
    if (!rememberSelection) selectedRow = kNoSelection;
    else if (selectedRow >= g.rows) selectedRow = kNoSelection;
    clampScroll();
    invalid();
}

CRect CDataBrowser::getContentArea() const {
    CRect r = size;
    if (!(style & kDontDrawFrame)) r.inset(kFrameWidth, kFrameWidth);
    if (showVertical) r.right -= scrollbarWidth;
    if (showHorizontal) r.bottom -= scrollbarWidth;
    // A view smaller than its frame and bars gets an empty area instead of one with negative width
    // or height.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

CRect CDataBrowser::getVisibleContentRect() const {
    CRect area = getContentArea();
    return CRect(scroll.x, scroll.y, scroll.x + area.getWidth(), scroll.y + area.getHeight());
}

void CDataBrowser::clampScroll() {
    CRect area = getContentArea();
    // The upper limit is raised to 0 because std::clamp needs its limits in order; content that
    // fits therefore stays at 0. Content 210 high in an area of 100 scrolls from 0 to 110.
    scroll.x = std::clamp(scroll.x, 0.0, std::max(0.0, contentSize.x - area.getWidth()));
    scroll.y = std::clamp(scroll.y, 0.0, std::max(0.0, contentSize.y - area.getHeight()));
}

void CDataBrowser::setScrollOffset(const CPoint& offset) {
    scroll = offset;
    clampScroll();
    invalid();
}

// The bounds leave out the grid line: with rows of 20 and a line of 1, row 3 runs from 63 to 83.
CRect CDataBrowser::getCellBounds(int32_t row, int32_t column) {
    Grid g = grid();
    if (row < 0 || column < 0 || row >= g.rows || column >= g.columns) return CRect();
    CCoord left = columnLeft(column, g);
    CCoord top = row * (g.rowHeight + g.lineWidth);
    return CRect(left, top, left + delegate->dbGetCurrentColumnWidth(column, this), top + g.rowHeight);
}

// The far edge is handled first and the near edge last, so a rectangle larger than the area ends
// with its left or top showing. With 0 to 100 visible, a rectangle from 150 to 300 first moves the
// offset to 200, then back to 150.
void CDataBrowser::makeRectVisible(const CRect& r) {
    CRect visible = getVisibleContentRect();
    CPoint s = scroll;
    if (r.right > visible.right) s.x += r.right - visible.right;
    if (r.left < s.x) s.x = r.left;
    if (r.bottom > visible.bottom) s.y += r.bottom - visible.bottom;
    if (r.top < s.y) s.y = r.top;
    setScrollOffset(s);
}

void CDataBrowser::makeRowVisible(int32_t row) {
    // Column 0 stands for the row, so a row out of range or a grid without columns gives an empty
    // cell and no scrolling.
    CRect cell = getCellBounds(row, 0);
    if (cell.isEmpty()) return;
    // Only the vertical extent: a wide row keeps the horizontal position.
    CRect visible = getVisibleContentRect();
    makeRectVisible(CRect(visible.left, cell.top, visible.left + 1, cell.bottom));
}

bool CDataBrowser::hasFocus() {
    CFrame* f = getFrame();
    return f && f->getFocusView() == this;
}

// A row out of range counts as no selection. Selecting the current row again can still scroll it
// into view, but the delegate is told only of a change, and after selectedRow is stored, so it
// reads the new row.
void CDataBrowser::setSelectedRow(int32_t row, bool makeVisible) {
    int32_t rows = delegate ? delegate->dbGetNumRows(this) : 0;
    if (row < 0 || row >= rows) row = kNoSelection;
    bool changed = row != selectedRow;
    selectedRow = row;
    if ((makeVisible || ((style & kFollowFocusView) && hasFocus())) && row != kNoSelection) makeRowVisible(row);
    if (changed && delegate) delegate->dbSelectionChanged(this);
    invalid();
}

void CDataBrowser::setFocusCell(int32_t row, int32_t column) {
    if (!(style & kFollowFocusView) || !hasFocus()) return;
    CRect cell = getCellBounds(row, column);
    if (!cell.isEmpty()) makeRectVisible(cell);
}

// On false the outputs may still have been written: a point below the last row leaves its computed
// row, and a point beside the columns leaves column -1. A point outside the content area leaves
// both untouched.
bool CDataBrowser::getCell(const CPoint& where, int32_t& row, int32_t& column) {
    CRect area = getContentArea();
    if (!area.pointInside(where)) return false;
    Grid g = grid();
    CPoint p(where.x - area.left + scroll.x, where.y - area.top + scroll.y);
    // A grid line belongs to the row above it: with a pitch of 21, y = 20.5 is still row 0 and y =
    // 21 is row 1. Columns treat the line to their right the same way.
    row = int32_t(std::floor(p.y / (g.rowHeight + g.lineWidth)));
    column = -1;
    CCoord x = 0;
    for (int32_t c = 0; c < g.columns; ++c) {
        CCoord w = delegate->dbGetCurrentColumnWidth(c, this);
        if (p.x >= x && p.x < x + w + g.lineWidth) {
            column = c;
            break;
        }
        x += w + g.lineWidth;
    }
    return row >= 0 && row < g.rows && column >= 0;
}

CRect CDataBrowser::barRect(bool horizontal) const {
    CRect area = getContentArea();
    if (horizontal) return CRect(area.left, area.bottom, area.right, area.bottom + scrollbarWidth);
    return CRect(area.right, area.top, area.right + scrollbarWidth, area.bottom);
}

CRect CDataBrowser::scrollerRect(bool horizontal) const {
    CRect bar = barRect(horizontal);
    CRect area = getContentArea();
    CCoord visible = horizontal ? area.getWidth() : area.getHeight();
    CCoord total = horizontal ? contentSize.x : contentSize.y;
    CCoord length = horizontal ? bar.getWidth() : bar.getHeight();
    // Content that fits fills the whole bar. Leaving here also keeps the division by total -
    // visible below from dividing by zero.
    if (total <= visible || length <= 0) return bar;
    // The scroller's length is to the bar as the visible part is to the content, and its position
    // runs over what is left of the bar. A 100-pixel bar for 100 of 400 pixels gets a scroller of
    // 25; scrolled to 150 of 300, it starts at 75 * 150 / 300 = 37.5.
    CCoord thumb = std::max(kMinScroller, length * visible / total);
    CCoord pos = (length - thumb) * (horizontal ? scroll.x : scroll.y) / (total - visible);
    if (horizontal) return CRect(bar.left + pos, bar.top + 1, bar.left + pos + thumb, bar.bottom - 1);
    return CRect(bar.left + 1, bar.top + pos, bar.right - 1, bar.top + pos + thumb);
}

void CDataBrowser::draw(CDrawContext* context) {
    if (CBitmap* b = getDrawBackground()) context->drawBitmap(b, size, CPoint(), 1.f);
    if (!delegate) return setDirty(false);
    Grid g = grid();
    CRect area = getContentArea();
    CColor lineColor;
    CCoord lw = 0;
    // grid() keeps the line width but drops the colour, so the delegate is asked once more here.
    bool lines = delegate->dbGetLineWidthAndColor(lw, lineColor, this) && lw > 0;

    context->saveGlobalState();
    context->setClipRect(area);
    CRect visible = getVisibleContentRect();
    // Only rows touching the visible part are drawn. With a pitch of 21, scroll.y at 50 and an
    // area 100 high, these are rows 2 to 7, the outer two partly hidden.
    int32_t firstRow = std::max(0, int32_t(visible.top / (g.rowHeight + g.lineWidth)));
    int32_t lastRow = std::min(g.rows - 1, int32_t(visible.bottom / (g.rowHeight + g.lineWidth)));
    CCoord x = 0;
    for (int32_t c = 0; c < g.columns; ++c) {
        CCoord w = delegate->dbGetCurrentColumnWidth(c, this);
        if (x + w >= visible.left && x <= visible.right) {
            for (int32_t r = firstRow; r <= lastRow; ++r) {
                CCoord top = r * (g.rowHeight + g.lineWidth);
                CRect cell(x, top, x + w, top + g.rowHeight);
                cell.offset(area.left - scroll.x, area.top - scroll.y);
                context->saveGlobalState();
                // The delegate gets the whole cell, so its layout does not shift when the cell is
                // half hidden, while the clip keeps its drawing out of neighbouring cells, frame
                // and bars.
                CRect clip = cell;
                clip.bound(area);
                context->setClipRect(clip);
                delegate->dbDrawCell(context, cell, r, c, r == selectedRow ? IDataBrowserDelegate::kRowSelected : 0, this);
                context->restoreGlobalState();
            }
        }
        x += w + g.lineWidth;
        if (lines && (style & kDrawColumnLines) && c + 1 < g.columns) {
            context->setFrameColor(lineColor);
            context->setLineWidth(lw);
            // x is already the next column's left edge, so half a line width back is the middle of
            // the gap: after a 50-pixel column and a 1-pixel line, x is 51 and the line is centred
            // on 50.5.
            CCoord lx = area.left - scroll.x + x - lw / 2;
            context->drawLine(CPoint(lx, area.top), CPoint(lx, area.bottom));
        }
    }
    if (lines && (style & kDrawRowLines)) {
        context->setFrameColor(lineColor);
        context->setLineWidth(lw);
        for (int32_t r = firstRow; r <= lastRow; ++r) {
            CCoord y = area.top - scroll.y + (r + 1) * (g.rowHeight + g.lineWidth) - lw / 2;
            context->drawLine(CPoint(area.left, y), CPoint(area.right, y));
        }
    }
    // Frame and bars lie outside the content area, so its clip has to be lifted before they are
    // drawn.
    context->restoreGlobalState();

    if (!(style & kDontDrawFrame)) {
        // The delegate's grid colour where it has one, so that frame and lines match.
        context->setFrameColor(lines ? lineColor : kDefaultFrame);
        context->setLineWidth(kFrameWidth);
        context->drawRect(size, kDrawStroked);  // the stroke lies inside the rectangle
    }

    CColor scroller = kDefaultScroller;
    // The result is not looked at: the default colour stands unless the delegate writes another.
    delegate->dbGetScrollerColor(scroller, this);
    for (bool horizontal : {true, false}) {
        if (!(horizontal ? showHorizontal : showVertical)) continue;
        context->setFillColor(kScrollTrack);
        context->drawRect(barRect(horizontal), kDrawFilled);
        context->setFillColor(scroller);
        context->drawRoundRect(scrollerRect(horizontal), scrollbarWidth / 3, kDrawFilled);
    }
    setDirty(false);
}

// Bars are tried before cells. A press on a scroller starts a drag that the list keeps to itself;
// the delegate hears only of presses within the content area.
CMouseEventResult CDataBrowser::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!delegate) return kMouseEventNotHandled;
    for (bool horizontal : {true, false}) {
        if (!(horizontal ? showHorizontal : showVertical) || !barRect(horizontal).pointInside(where)) continue;
        CRect thumb = scrollerRect(horizontal);
        if (!thumb.pointInside(where)) {
            // A press beside the scroller pages towards the press.
            CRect area = getContentArea();
            CPoint s = scroll;
            // Moves by one visible width or height; setScrollOffset cuts off what goes past the
            // ends.
            if (horizontal) s.x += (where.x < thumb.left ? -1 : 1) * area.getWidth();
            else s.y += (where.y < thumb.top ? -1 : 1) * area.getHeight();
            setScrollOffset(s);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        dragging = horizontal ? 1 : 2;
        dragStart = where;
        dragScroll = scroll;
        return kMouseEventHandled;
    }
    // Focus is requested before the delegate hears of the press, so that a selection it makes in
    // reply can be scrolled into view under kFollowFocusView.
    if (CFrame* f = getFrame()) f->setFocusView(this);
    int32_t row = -1, column = -1;
    if (!getCell(where, row, column)) {
        // Below the last row: the delegate still hears of the press, with its row past the end.
        CRect area = getContentArea();
        if (!area.pointInside(where)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        Grid g = grid();
        CPoint p(where.x - area.left + scroll.x, where.y - area.top + scroll.y);
        // A press to the right of the last column arrives here as well; it keeps its real row and
        // gets column 0. With 10 rows and a pitch of 21, a press at y = 250 reports row 11.
        row = int32_t(p.y / (g.rowHeight + g.lineWidth));
        column = 0;
    }
    // Later moves and the release report this pressed cell, not the one then under the pointer.
    mouseRow = row;
    mouseColumn = column;
    CRect area = getContentArea();
    CPoint content(where.x - area.left + scroll.x, where.y - area.top + scroll.y);
    CMouseEventResult r = delegate->dbOnMouseDown(content, buttons, row, column, this);
    // The press may have opened a dialog over the list or taken the list away: then nothing follows it.
    if ((style & kAutoDragScrolling) && buttons.getButtonState() == kLButton && getFrame() && !underModalView()) {
        dragScrolling = true;
        dragMoved = false;
        // The list itself answers kMouseEventHandled to keep receiving moves for scrolling, so it
        // notes whether the delegate asked for them too.
        delegateWantsMoves = r == kMouseEventHandled;
        dragPoint = pressPoint = where;
        return kMouseEventHandled;
    }
    return r == kMouseEventNotHandled ? kMouseDownEventHandledButDontNeedMovedOrUpEvents : r;
}

CMouseEventResult CDataBrowser::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (dragging) {
        CRect area = getContentArea();
        bool horizontal = dragging == 1;
        CRect bar = barRect(horizontal);
        CRect thumb = scrollerRect(horizontal);
        CCoord free = horizontal ? bar.getWidth() - thumb.getWidth() : bar.getHeight() - thumb.getHeight();
        CCoord range = horizontal ? contentSize.x - area.getWidth() : contentSize.y - area.getHeight();
        if (free <= 0 || range <= 0) return kMouseEventHandled;
        // Works from the offset and point stored at the press, not from the last move, so a
        // pointer dragged past the end and back meets the scroller at the same place. With 75
        // pixels of free travel for a range of 300, 10 pixels of mouse scroll 40.
        CPoint s = dragScroll;
        if (horizontal) s.x += (where.x - dragStart.x) * range / free;
        else s.y += (where.y - dragStart.y) * range / free;
        setScrollOffset(s);
        return kMouseEventHandled;
    }
    if (!delegate) return kMouseEventNotHandled;
    CRect area = getContentArea();
    CPoint content(where.x - area.left + scroll.x, where.y - area.top + scroll.y);
    if (dragScrolling) {
        // A release the list never heard of (taken by a mouse observer) ends the drag at the next move.
        if (!(buttons & kLButton)) {
            endDragScroll();
            return kMouseMoveEventHandledButDontNeedMoreEvents;
        }
        if (delegateWantsMoves) delegate->dbOnMouseMoved(content, buttons, mouseRow, mouseColumn, this);
        dragPoint = where;
        // Once passed, the threshold stays passed: returning to the pressed point does not stop
        // the scrolling.
        dragMoved = dragMoved || std::abs(where.x - pressPoint.x) >= kDragThreshold || std::abs(where.y - pressPoint.y) >= kDragThreshold;
        if (!dragMoved) return kMouseEventHandled;
        // Held still past an edge, the list goes on scrolling from the frame's idle pass.
        setWantsIdle(dragScrollTowards(where));
        return kMouseEventHandled;
    }
    return delegate->dbOnMouseMoved(content, buttons, mouseRow, mouseColumn, this);
}

bool CDataBrowser::dragScrollTowards(const CPoint& where) {
    if (!delegate) return false;
    const CRect area = getContentArea();
    const CCoord rowHeight = std::max<CCoord>(1, delegate->dbGetRowHeight(this));
    // The edge zone: a row deep, less in a list only a few rows high.
    const CCoord zone = std::max<CCoord>(1, std::min(rowHeight, std::min(area.getWidth(), area.getHeight()) / 4));
    const CCoord maxStep = 3 * rowHeight;
    // Deeper into the zone or further past the edge scrolls faster.
    auto step = [&](CCoord p, CCoord low, CCoord high) -> CCoord {
        if (p < low + zone) return -std::min(std::ceil(low + zone - p), maxStep);
        if (p >= high - zone) return std::min(std::ceil(p - (high - zone) + 1), maxStep);
        return 0;
    };
    CPoint s = scroll;
    // Depends on the pointer, not on whether the list moved, so it stays true at the end of the
    // content. A direction whose content fits is left out.
    bool nearEdge = false;
    if (contentSize.x > area.getWidth() + 0.5) {
        CCoord dx = step(where.x, area.left, area.right);
        s.x += dx;
        nearEdge |= dx != 0;
    }
    if (contentSize.y > area.getHeight() + 0.5) {
        CCoord dy = step(where.y, area.top, area.bottom);
        s.y += dy;
        nearEdge |= dy != 0;
    }
    if (s != scroll) setScrollOffset(s);
    return nearEdge;
}

void CDataBrowser::endDragScroll() {
    dragScrolling = delegateWantsMoves = false;
    setWantsIdle(false);
}

bool CDataBrowser::underModalView() {
    CFrame* f = getFrame();
    CView* modal = f ? f->getModalView() : nullptr;
    if (!modal) return false;
    // A list inside the modal view finds that view among its parents and goes on working.
    for (CView* v = this; v; v = v->getParentView())
        if (v == modal) return false;
    return true;
}

void CDataBrowser::onIdle() {
    if (!dragScrolling || !getFrame() || underModalView()) return endDragScroll();
    // Only the idle calls stop here. The drag itself lives on, and the next move near an edge
    // starts them again.
    if (!dragScrollTowards(dragPoint)) setWantsIdle(false);
}

CMouseEventResult CDataBrowser::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (dragging) {
        dragging = 0;
        return kMouseEventHandled;
    }
    if (!delegate) return kMouseEventNotHandled;
    CRect area = getContentArea();
    CPoint content(where.x - area.left + scroll.x, where.y - area.top + scroll.y);
    if (dragScrolling) {
        // Read before endDragScroll clears it; a delegate that did not ask for the moves gets no
        // release either.
        bool wanted = delegateWantsMoves;
        endDragScroll();
        if (!wanted) return kMouseEventHandled;
    }
    return delegate->dbOnMouseUp(content, buttons, mouseRow, mouseColumn, this);
}

bool CDataBrowser::onWheel(const CPoint&, float distance, const CButtonState& buttons) {
    if (!delegate || (!showVertical && !showHorizontal)) return false;
    // Three rows a notch: 60 pixels for rows of 20. A positive distance lowers the offset, towards
    // the top or left.
    CCoord step = kWheelStep * std::max<CCoord>(1, delegate->dbGetRowHeight(this));
    CPoint s = scroll;
    // A list that only scrolls sideways (the grid of names) takes the wheel sideways.
    if (showVertical && !(buttons & kShift)) s.y -= distance * step;
    else s.x -= distance * step;
    setScrollOffset(s);
    return true;
}

int32_t CDataBrowser::onKeyDown(VstKeyCode& key) {
    if (!delegate) return -1;
    // Keys have no meaning to the browser itself; a delegate moves the selection from here through
    // setSelectedRow or setFocusCell.
    return delegate->dbOnKeyDown(key, this);
}
