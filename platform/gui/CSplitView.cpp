/*
 * Keeps a row of children packed from x = 0 in container coordinates. Every change of children or
 * widths ends in layoutViews(), which derives each position from the right edge of the child
 * before.
 */
#include "platform/gui/CSplitView.h"

CSplitView::CSplitView(const CRect& size, CCoord separator) : CViewContainer(size), separatorWidth(separator) {}

bool CSplitView::addView(CView* view) {
    if (!CViewContainer::addView(view)) return false;
    layoutViews();
    return true;
}

bool CSplitView::removeView(CView* view, bool withForget) {
    if (!CViewContainer::removeView(view, withForget)) return false;
    layoutViews();
    invalid();
    return true;
}

void CSplitView::setViewSize(const CRect& rect, bool invalidate) {
    // Must be taken before the base call replaces the old width.
    const CCoord delta = rect.getWidth() - getWidth();
    CView::setViewSize(rect, invalidate);
    if (!children.empty() && delta != 0) changeViewWidth(children.front(), delta);
}

void CSplitView::changeViewWidth(CView* view, CCoord delta) {
    if (!view || !isChild(view)) return;
    CRect r = view->getViewSize();
    r.right += delta;
    // A child shrinks to zero width at most, never to a negative one.
    if (r.right < r.left) r.right = r.left;
    view->setViewSize(r);
    layoutViews();
    invalid();
}

void CSplitView::layoutViews() {
    CCoord x = 0;
    for (CView* child : children) {
        CRect r = child->getViewSize();
        if (r.left != x) {
            r.offset(x - r.left, 0);
            child->setViewSize(r);
        }
        // With a separator of 4, a first child 100 wide puts the second at 104.
        x = r.right + separatorWidth;
    }
}
