/*
 * Paints the feedback of a drag from short-lived child views. Each showDrag drops the old children
 * and builds new ones from the candidate list and the two points, so a state change in the list
 * appears only after the next call. The container and each frame view hold their own reference to
 * the highlight bitmap and give it back on destruction.
 */
#include "editor/controls/DragDropHiglightView.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace {
const CColor kLineColour{255, 164, 59, 255};
const CColor kVeil{32, 32, 32, 128};
}  // namespace

// The list is kept by pointer and read again on each showDrag, so it must outlive its use here.
DragDropHiglightView::DragDropHiglightView(const CRect& size, CBitmap* bitmap, const std::vector<DragCandidate>* list, float s)
    : CViewContainer(size), candidates(list), scaleFactor(s), highlight(bitmap) {
    if (highlight) highlight->remember();
    setMouseEnabled(false);
    // Not transparent: the translucent colour is what dims the editor while a drag runs.
    setBackgroundColor(kVeil);
    setVisible(false);
}

DragDropHiglightView::~DragDropHiglightView() {
    removeAll(true);
    if (highlight) highlight->forget();
}

void DragDropHiglightView::showDrag(const CPoint& start, const CPoint& current) {
    invalid();
    removeAll(true);
    if (candidates)
        for (const DragCandidate& c : *candidates) addView(new HighlightRectView(c.rect, highlight, c.state, scaleFactor));
    startPoint = start;
    currentPoint = current;
    // The bounds only grow while the overlay lives, so the previous line's pixels are redrawn too.
    const CCoord left = std::min(start.x, current.x) - 6, top = std::min(start.y, current.y) - 6;
    // The 6-pixel margin holds the end dots: a line from (100, 80) to (160, 50) first gets the
    // bounds (94, 44) to (166, 86).
    const CCoord right = std::max(start.x, current.x) + 6, bottom = std::max(start.y, current.y) + 6;
    if (lineBounds.isEmpty()) {
        lineBounds = CRect(left, top, right, bottom);
    } else {
        lineBounds.left = std::min(lineBounds.left, left);
        lineBounds.top = std::min(lineBounds.top, top);
        lineBounds.right = std::max(lineBounds.right, right);
        lineBounds.bottom = std::max(lineBounds.bottom, bottom);
    }
    // Points are stored relative to the bounds, (6, 36) and (66, 6) for that line; LineView::draw
    // adds its origin again.
    CPoint a(start.x - lineBounds.left, start.y - lineBounds.top), b(current.x - lineBounds.left, current.y - lineBounds.top);
    addView(new LineView(lineBounds, kLineColour, 2.f * scaleFactor, a, b));
    invalid();
}

// Both branches invalidate while the view is visible: before hiding and after showing.
void DragDropHiglightView::setShown(bool shown) {
    if (!shown) {
        invalid();
        setVisible(false);
        lineBounds = CRect();
    } else {
        setVisible(true);
        invalid();
    }
}

HighlightRectView::HighlightRectView(const CRect& rect, CBitmap* bitmap, int32_t st, float s)
    : CView(rect), highlight(bitmap), state(st), scaleFactor(s) {
    if (highlight) highlight->remember();
    setTransparency(true);
    setMouseEnabled(false);
    setDirty(true);
}

HighlightRectView::~HighlightRectView() {
    if (highlight) highlight->forget();
}

// Halving truncates: a 61-pixel bitmap gives 30 at scale 1 and 31 at 1.5. No bitmap gives 0.
int32_t HighlightRectView::frameHeight(const CBitmap* bitmap, float s) {
    if (!bitmap) return 0;
    int32_t h = int32_t(bitmap->getHeight() * 0.5);
    if (s > 1.f && s < 2.f) h += 1;
    return h;
}

void HighlightRectView::draw(CDrawContext* context) {
    if (highlight) {
        const int32_t h = frameHeight(highlight, scaleFactor);
        // The destination takes the bitmap's width and one frame's height, not the view's
        // rectangle. With frames of 20 rows, an idle candidate reads from row 20 and one under the
        // pointer from row 0.
        CRect dest(size.left, size.top, size.left + highlight->getWidth(), size.top + h);
        context->drawBitmap(highlight, dest, CPoint(0, state == DragCandidate::kIdle ? h : 0), 1.f);
    }
    setDirty(false);
}

LineView::LineView(const CRect& bounds, const CColor& c, float w, const CPoint& a, const CPoint& b)
    : CView(bounds), colour(c), width(w), start(a), end(b) {
    setTransparency(true);
    setMouseEnabled(false);
    setDirty(true);
}

void LineView::draw(CDrawContext* context) {
    context->setAntialias(true);
    context->setLineWidth(width);
    context->setFrameColor(colour);
    context->setFillColor(colour);
    const CPoint a(size.left + start.x, size.top + start.y), b(size.left + end.x, size.top + end.y);
    context->drawLine(a, b);
    context->drawEllipse(CRect(a.x - 3, a.y - 3, a.x + 3, a.y + 3), kDrawFilledAndStroked);
    context->drawEllipse(CRect(b.x - 2, b.y - 2, b.x + 2, b.y + 2), kDrawFilledAndStroked);
    setDirty(false);
}
