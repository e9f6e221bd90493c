/*
 * Holds an ordered list of child views and passes drawing, redraw requests and mouse input between
 * them and its own parent. Children are drawn from first to last, so the last lies on top, and hit
 * tests run from last to first. Input and update rectangles arrive in the parent's coordinates and
 * are shifted by the container's origin before children see them; invalidated rectangles make the
 * opposite trip upwards. A press that a child handles is remembered in mouseDownView, which then
 * receives the moves and the release.
 */
#include "platform/gui/CViewContainer.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

CViewContainer::CViewContainer(const CRect& s) : CView(s) {}

CViewContainer::~CViewContainer() { removeAll(true); }

// Takes over the caller's reference: nothing is remembered here, yet the destructor forgets every
// child. The view is attached before invalid, which needs a parent to reach.
bool CViewContainer::addView(CView* view) {
    if (!view) return false;
    children.push_back(view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::insertView(CView* view, int32_t position) {
    if (!view) return false;
    // Out-of-range positions are clamped: with three children, -1 inserts at the bottom and 99 on
    // top.
    position = std::clamp(position, int32_t(0), int32_t(children.size()));
    children.insert(children.begin() + position, view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    // Invalidated while still attached, since the request travels through parentView. The forget
    // comes last because it may destroy the view.
    view->invalid();
    children.erase(it);
    if (mouseDownView == view) mouseDownView = nullptr;
    view->removed(this);
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    mouseDownView = nullptr;
    while (!children.empty()) {
        CView* v = children.back();
        // The child leaves the list before removed and forget run, so the list never holds a view
        // that forget has destroyed.
        children.pop_back();
        v->removed(this);
        if (withForget) v->forget();
    }
    return true;
}

CView* CViewContainer::getView(int32_t index) const {
    return index >= 0 && index < int32_t(children.size()) ? children[size_t(index)] : nullptr;
}

bool CViewContainer::isChild(const CView* view, bool deep) const {
    for (CView* c : children) {
        if (c == view) return true;
        if (deep)
            if (auto* cc = c->asViewContainer(); cc && cc->isChild(view, true)) return true;
    }
    return false;
}

// Takes where in the container's own coordinates, unlike the mouse handlers, which get the
// parent's. With mouseEnabledOnly a disabled view is passed over, so one beneath it can be found.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mouseEnabledOnly) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* c = *it;
        if (!c->isVisible() || !c->getMouseableArea().pointInside(where)) continue;
        if (mouseEnabledOnly && !c->getMouseEnabled()) continue;
        if (deep)
            if (auto* cc = c->asViewContainer()) {
                // For a child container at (100, 50), the point (120, 60) becomes (20, 10). If
                // nothing inside it is hit, the child container itself is returned.
                CPoint local(where.x - cc->getViewSize().left, where.y - cc->getViewSize().top);
                if (CView* inner = cc->getViewAt(local, true, mouseEnabledOnly)) return inner;
            }
        return c;
    }
    return nullptr;
}

// Paints the container's whole area, from (0, 0) in its own coordinates; the clip set by drawRect
// confines the result to the update region.
void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
    CRect local(0, 0, size.getWidth(), size.getHeight());
    if (CBitmap* b = getDrawBackground()) {
        context->drawBitmap(b, local, CPoint(), 1.f);
    } else if (!transparent && backgroundColor.alpha) {
        context->setFillColor(backgroundColor);
        context->drawRect(local, kDrawFilled);
    }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, CRect(0, 0, size.getWidth(), size.getHeight()).offset(size.left, size.top)); }

// updateRect is in the parent's coordinates, like the container's size.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect local = updateRect;
    // Now in own coordinates and cut to the container's area. An empty result returns before any
    // state is saved, so the save and restore calls stay paired.
    local.offset(-size.left, -size.top).bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    if (local.isEmpty()) return;
    context->saveGlobalState();
    context->setGlobalAlpha(context->getGlobalAlpha() * alpha);
    // Translate into the container's own coordinates and clip to the update region.
    context->translate(size.left, size.top);
    context->setClipRect(local);
    drawBackgroundRect(context, local);
    for (CView* c : children) {
        // Child rectangles and local are both in the container's coordinates here, so children
        // outside the update region are skipped.
        if (!c->isVisible() || !c->getViewSize().rectOverlap(local)) continue;
        context->saveGlobalState();
        context->setGlobalAlpha(context->getGlobalAlpha() * c->getAlphaValue());
        CRect clip = c->getViewSize();
        clip.bound(local);
        context->setClipRect(clip);
        // A child container cuts the rectangle to its own size itself; any other view gets the
        // part already cut to it.
        if (c->asViewContainer()) c->drawRect(context, local);
        else c->drawRect(context, clip);
        context->restoreGlobalState();
    }
    context->restoreGlobalState();
    // Only the container's own flag is cleared; setDirty(false) would also clear children that
    // this update did not draw.
    dirty = false;
}

void CViewContainer::invalid() {
    dirty = false;
    // Given in own coordinates, because this class's invalidRect adds the origin, whereas CView's
    // takes the parent's coordinates.
    invalidRect(CRect(0, 0, size.getWidth(), size.getHeight()));
}

void CViewContainer::invalidRect(const CRect& rect) {
    if (!visible) return;
    CRect r = rect;
    // For a container spanning (100, 50) to (300, 150), a rectangle from (190, 10) to (220, 30)
    // moves to (290, 60)-(320, 80) and is cut at x = 300.
    r.offset(size.left, size.top).bound(size);
    if (r.isEmpty()) return;
    if (parentView) parentView->invalidRect(r);
}

void CViewContainer::setDirty(bool state) {
    dirty = state;
    // Clearing reaches the whole subtree, but setting marks the container alone.
    if (!state)
        for (CView* c : children) c->setDirty(false);
}

// Gathers the frame rectangles of dirty visible views and clears their flags, so each is reported
// once. A hidden container returns at once, leaving the flags beneath it as they are.
void CViewContainer::collectDirty(std::vector<CRect>& out) {
    if (!visible) return;
    if (dirty) {
        out.push_back(getFrameRect());
        dirty = false;
    }
    for (CView* c : children) {
        if (auto* cc = c->asViewContainer()) cc->collectDirty(out);
        else if (c->isDirty() && c->isVisible()) {
            out.push_back(c->getFrameRect());
            c->setDirty(false);
        }
    }
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CPoint local(where.x - size.left, where.y - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* c = *it;
        if (!c->isVisible() || !c->getMouseEnabled() || !c->getMouseableArea().pointInside(local)) continue;
        // Each child gets a fresh copy, as a handler may change the point it is given by
        // reference.
        CPoint p = local;
        CMouseEventResult r = c->onMouseDown(p, buttons);
        if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented) continue;
        // Only this result captures the mouse; other results that end the search are returned
        // without the child receiving the later moves and release.
        if (r == kMouseEventHandled) mouseDownView = c;
        return r;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView) return kMouseEventNotHandled;
    CView* v = mouseDownView;
    // Cleared before the call, so the capture has ended by the time the child's handler runs.
    mouseDownView = nullptr;
    CPoint p(where.x - size.left, where.y - size.top);
    v->onMouseUp(p, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView) return kMouseEventNotHandled;
    CPoint p(where.x - size.left, where.y - size.top);
    // The captured child gets moves even when the pointer has left its area, so a drag can go on
    // outside it.
    CMouseEventResult r = mouseDownView->onMouseMoved(p, buttons);
    // After this result the child gets no release either, since onMouseUp finds no captured view.
    if (r == kMouseMoveEventHandledButDontNeedMoreEvents) mouseDownView = nullptr;
    return kMouseEventHandled;
}

bool CViewContainer::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    CPoint local(where.x - size.left, where.y - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* c = *it;
        if (!c->isVisible() || !c->getMouseEnabled() || !c->getMouseableArea().pointInside(local)) continue;
        if (c->onWheel(local, distance, buttons)) return true;
        // A container that declines lets the search go on to views beneath it.
        if (!c->asViewContainer()) return false;  // the view under the pointer declined it
    }
    return false;
}

bool CViewContainer::removed(CView* parent) {
    // The children stay in the list, but the frame is told of each while getFrame can still reach
    // it; CView::removed then cuts the link.
    for (CView* c : children)
        if (CFrame* f = getFrame()) f->onViewRemoved(c);
    return CView::removed(parent);
}
