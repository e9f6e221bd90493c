/*
 * Keeps a view's rectangle, flags and background bitmaps, and its link to the parent. Redraw
 * requests climb the parentView chain through invalidRect, while setDirty only sets a flag that
 * CViewContainer::collectDirty picks up later. Coordinate conversion and getFrame climb the same
 * chain, so they need the view to be attached to give frame results.
 */
#include "platform/gui/CView.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

CView::CView(const CRect& s) : size(s), mouseableArea(s) {}

CView::CView(const CView& o)
    : CBaseObject(o), size(o.size), mouseableArea(o.mouseableArea), background(o.background),
      disabledBackground(o.disabledBackground), mouseEnabled(o.mouseEnabled), visible(o.visible),
      transparent(o.transparent), wantsFocus(o.wantsFocus), alpha(o.alpha) {
    // The copy needs references of its own, since each destructor forgets the bitmaps. parentView
    // is not copied, so the copy starts unattached.
    if (background) background->remember();
    if (disabledBackground) disabledBackground->remember();
}

CView::~CView() {
    if (background) background->forget();
    if (disabledBackground) disabledBackground->forget();
}

void CView::draw(CDrawContext* context) {
    if (CBitmap* b = getDrawBackground()) context->drawBitmap(b, size, CPoint(), 1.f);
    setDirty(false);
}

void CView::invalid() {
    setDirty(false);
    invalidRect(size);
}

void CView::invalidRect(const CRect& rect) {
    if (!parentView || !visible) return;
    // rect is in this view's parent coordinates, which are the parent container's own.
    parentView->invalidRect(rect);
}

void CView::setViewSize(const CRect& r, bool inv) {
    // The old rectangle is invalidated before the change and the new one after it, so both places
    // are redrawn.
    if (inv) invalid();
    size = r;
    mouseableArea = r;
    if (inv) invalid();
}

CRect CView::getFrameRect() const {
    CRect r = size;
    for (const CView* p = parentView; p; p = p->parentView) r.offset(p->size.left, p->size.top);
    // The frame itself sits at (0, 0) of its own coordinates.
    const CView* top = this;
    while (top->parentView) top = top->parentView;
    // Takes off the top view's origin, which the loop added too. A view at (10, 5) in a container
    // at (100, 50) of the frame gives (110, 55).
    if (top != this) r.offset(-top->size.left, -top->size.top);
    return r;
}

CPoint CView::frameToLocal(const CPoint& p) const {
    CPoint q = p;
    const CView* top = this;
    while (top->parentView) top = top->parentView;
    // The view's own origin stays in: with its parent at (100, 50) in the frame, (115, 60) becomes
    // (15, 10).
    for (const CView* v = parentView; v && v != top; v = v->parentView) q.offset(-v->size.left, -v->size.top);
    return q;
}

void CView::setMouseEnabled(bool enable) {
    if (enable == mouseEnabled) return;
    mouseEnabled = enable;
    if (disabledBackground) setDirty(true);
}

void CView::setVisible(bool state) {
    if (state == visible) return;
    // invalidRect ignores a hidden view, so hiding invalidates before the flag changes and showing
    // after it.
    if (!state) invalid();
    visible = state;
    if (state) invalid();
}

void CView::setBackground(CBitmap* b) {
    // Remembering first keeps the bitmap alive when b is the one already set.
    if (b) b->remember();
    if (background) background->forget();
    background = b;
    setDirty(true);
}

void CView::setDisabledBackground(CBitmap* b) {
    if (b) b->remember();
    if (disabledBackground) disabledBackground->forget();
    disabledBackground = b;
    setDirty(true);
}

CBitmap* CView::getDrawBackground() const {
    if (disabledBackground && !mouseEnabled) return disabledBackground;
    return background;
}

bool CView::attached(CView* parent) {
    parentView = parent;
    return true;
}

namespace {
CView::RemovalListener removalListener = nullptr;
}  // namespace

void CView::setRemovalListener(RemovalListener listener) { removalListener = listener; }

bool CView::removed(CView* parent) {
    // Must come before parentView is cleared, because getFrame climbs through it.
    if (CFrame* f = getFrame()) f->onViewRemoved(this);
    // An animation holds its view: one left running would keep a view of a closed editor alive, and
    // stepping, with the pointers it had into that editor.
    if (removalListener) removalListener(this);
    parentView = nullptr;
    return true;
}

CFrame* CView::getFrame() const {
    const CView* v = this;
    while (v->parentView) v = v->parentView;
    // Null when the topmost view is not a CFrame, as in a tree not yet put into a frame.
    return dynamic_cast<CFrame*>(const_cast<CView*>(v));
}
