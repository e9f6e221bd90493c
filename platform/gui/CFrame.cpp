/*
 * Ties a tree of views to a window or an offscreen bitmap. runEventsOnce waits for window events
 * and then runs idle: timers and idle views go first, the dirty rectangles they leave are merged
 * into one invalid region, and the platform frame is told to flush. Mouse presses go to observers,
 * then to the modal view if one is set, else to the tree; keys go through hooks, the focus view
 * and its parents, then the modal view. The focus, modal and hover pointers own nothing, so
 * onViewRemoved has to clear them when a view leaves.
 */
#include "platform/gui/CFrame.h"

#include <cairo.h>

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/IPlatformFrame.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/os/ThreadCheck.h"

CFrame::CFrame(const CRect& s, VSTGUIEditorInterface* ed) : CViewContainer(CRect(0, 0, s.getWidth(), s.getHeight())), editor(ed) {
    setTransparency(false);
    backgroundColor = CColor{0, 0, 0, 255};
    // The views that asked for idle calls are this frame's entry of the View role.
    viewIdleEntry = IdleScheduler::gui().addFrameTask(IdleScheduler::Role::View, this, [this] { idleViews(); });
}

CFrame::~CFrame() {
    // Children go before the window so that nothing paints into a closed window.
    focusView = modalView = mouseOverView = nullptr;
    // The entry's callback holds a bare pointer to this frame, so it must leave the scheduler
    // before the views and the frame are gone.
    IdleScheduler::gui().remove(viewIdleEntry);
    stopPassing();
    removeAll(true);
    platform.reset();
}

// On failure the frame is unchanged and can still be rendered offscreen. The platform is stored
// before invalid() so that the first full repaint request also reaches the window.
bool CFrame::open(unsigned long parentWindow, const char* title) {
    auto x = openX11Frame(this, parentWindow, title);
    if (!x) return false;
    platform = std::move(x);
    invalid();
    return true;
}

void CFrame::close() {
    platform.reset();
    // A closed frame runs no more passes: the host's idle takes the timers back even while the frame
    // lives on by another reference.
    stopPassing();
}

// The flag pairs one framePassesStart with one framePassesStop, so close() followed by the
// destructor does not report the stop twice. A later idle() would start the passes again.
void CFrame::stopPassing() {
    if (!passing) return;
    passing = false;
    IdleScheduler::gui().framePassesStop();
}

unsigned long CFrame::getNativeWindow() const {
    return platform ? platform->window() : 0;
}

bool CFrame::runEventsOnce(int waitMs) {
    bool alive = true;
    // The wait ends no later than the next timer: waitMs 50 with a timer due in 12 ms waits at
    // most 12, and a negative figure becomes 0.
    if (platform) alive = platform->pumpEvents(std::max(0, std::min(waitMs, IdleScheduler::gui().msUntilNextDue())));
    idle();
    return alive;
}

const char* CFrame::lostDisplay() const { return platform ? platform->lostDisplay() : nullptr; }

void CFrame::giveUpDisplay() {
    if (platform) platform->giveUpDisplay();
}

bool CFrame::takeCloseRequest() { return platform && platform->takeCloseRequest(); }

bool CFrame::drawFrame(CDrawContext* context, const CRect& updateRect) {
    if (!context || updateRect.getWidth() <= 0 || updateRect.getHeight() <= 0) return false;
    if (!lock.tryLock()) return false;
    context->saveGlobalState();
    context->setClipRect(updateRect);
    if (!transparent) {
        context->setFillColor(backgroundColor);
        context->drawRect(updateRect, kDrawFilled);
    }
    // The base class is named explicitly, because this class's own drawRect calls drawFrame and
    // would lead back here. The unlock below is done by hand, so an early return added in between
    // would leave the lock held.
    CViewContainer::drawRect(context, updateRect);
    context->restoreGlobalState();
    lock.unlock();
    return true;
}

namespace {
void collectIdleViews(CViewContainer* container, std::vector<CView*>& out) {
    for (int32_t i = 0; i < container->getNbViews(); ++i) {
        CView* v = container->getView(i);
        if (v->wantsIdle()) out.push_back(v);
        if (CViewContainer* c = v->asViewContainer()) collectIdleViews(c, out);
    }
}
}  // namespace

void CFrame::idle() {
    ZELVO_EXPECT_THREAD(Gui, "CFrame::idle");
    // From its first pass on, the frame's passes run the timers, no longer the host's idle.
    if (!passing) {
        passing = true;
        IdleScheduler::gui().framePassesStart();
    }
    // Timers, queues and views first, so that what they change is drawn in this pass.
    IdleScheduler::gui().runPass([this](CView* owner) { return owner == this || (owner && owner->getFrame() == this); });
    std::vector<CRect> dirtyRects;
    collectDirty(dirtyRects);
    for (const CRect& r : dirtyRects) invalidRect(r);
    if (platform) platform->flush();
}

void CFrame::idleViews() {
    // A view's onIdle may remove views: each one is kept alive across its call.
    std::vector<CView*> idleViews;
    collectIdleViews(this, idleViews);
    // References are taken for the whole list before the first call, since one onIdle may remove a
    // view further down. That is also why wantsIdle and isAttached are asked again; forget() runs
    // for skipped views too, to balance remember().
    for (CView* v : idleViews) v->remember();
    for (CView* v : idleViews) {
        if (v->wantsIdle() && v->isAttached()) v->onIdle();
        v->forget();
    }
}

void CFrame::invalidRect(const CRect& rect) {
    CRect r = rect;
    // In a 400 x 300 frame, (380, 290, 450, 350) is clipped to (380, 290, 400, 300); a rectangle
    // wholly outside ends at the empty check and does not reach the platform.
    r.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    if (r.isEmpty()) return;
    // The region is one rectangle, so it can cover more than was asked: (0, 0, 10, 10) and (90,
    // 90, 100, 100) join to (0, 0, 100, 100).
    invalidRegion.unite(r);
    if (platform) platform->invalidRect(r);
}

CRect CFrame::takeInvalidRegion() {
    CRect r = invalidRegion;
    invalidRegion = CRect();
    return r;
}

void CFrame::setSize(CCoord width, CCoord height) {
    size = CRect(0, 0, width, height);
    mouseableArea = size;
    if (platform) platform->setSize(size);
    invalid();
}

// The caller owns the returned bitmap and must forget() it, as renderToPng does. A bitmap comes
// back even when it has no surface, so callers check getSurface().
CBitmap* CFrame::renderToBitmap() {
    auto* bmp = new CBitmap(size.getWidth(), size.getHeight());
    if (!bmp->getSurface()) return bmp;
    cairo_t* cr = cairo_create(bmp->getSurface());
    {
        CDrawContext ctx(cr);
        drawFrame(&ctx, CRect(0, 0, size.getWidth(), size.getHeight()));
    }
    cairo_destroy(cr);
    cairo_surface_flush(bmp->getSurface());
    return bmp;
}

bool CFrame::renderToPng(const std::string& path) {
    CBitmap* bmp = renderToBitmap();
    bool ok = bmp->getSurface() && cairo_surface_write_to_png(bmp->getSurface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    bmp->forget();
    return ok;
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // The loop runs over a copy, so an observer may register or unregister during its call without
    // breaking the iteration.
    for (auto* o : std::vector<IMouseObserver*>(mouseObservers))
        if (o->onMouseDown(this, where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    CView* target = nullptr;
    if (modalView) {
        target = modalView;
        if (auto* c = modalView->asViewContainer()) {
            // getViewAt of the modal container expects coordinates relative to its corner: a press
            // at (120, 80) with the container at (100, 50) is looked up at (20, 30).
            CPoint local(where.x - c->getViewSize().left, where.y - c->getViewSize().top);
            if (c->getViewSize().pointInside(where)) target = c->getViewAt(local, true, true);
            if (!target) target = modalView;
        }
    } else {
        target = getViewAt(where, true, true);
    }
    if (target && target->getWantsFocus()) setFocusView(target);
    else if (focusView && target != focusView) setFocusView(nullptr);
    if (modalView) {
        // A press outside the modal view ends here, which keeps the views behind it out of reach.
        if (!modalView->getViewSize().pointInside(where)) return kMouseEventNotHandled;
        CPoint p = where;
        CMouseEventResult r = modalView->onMouseDown(p, buttons);
        if (r == kMouseEventHandled) mouseDownView = modalView;
        return r;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
    for (auto* o : std::vector<IMouseObserver*>(mouseObservers))
        if (o->onMouseUp(this, where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    CMouseEventResult r = CViewContainer::onMouseUp(where, buttons);
    // Hover is not tracked during a drag, so it is brought up to date at the release.
    updateMouseOver(where, buttons);
    return r;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    for (auto* o : std::vector<IMouseObserver*>(mouseObservers))
        if (o->onMouseMoved(this, where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    if (mouseDownView) return CViewContainer::onMouseMoved(where, buttons);
    updateMouseOver(where, buttons);
    return kMouseEventHandled;
}

void CFrame::updateMouseOver(const CPoint& where, const CButtonState& buttons) {
    CView* over = nullptr;
    if (modalView) {
        if (auto* c = modalView->asViewContainer()) {
            if (c->getViewSize().pointInside(where))
                over = c->getViewAt(CPoint(where.x - c->getViewSize().left, where.y - c->getViewSize().top), true, true);
        } else if (modalView->getViewSize().pointInside(where)) over = modalView;
    } else {
        over = getViewAt(where, true, true);
    }
    if (over == mouseOverView) return;
    if (CView* old = mouseOverView) {
        // The pointer is cleared before the calls, so code run by onMouseExited no longer sees the
        // old view as hovered. The old view's exit is complete before the new view's enter.
        mouseOverView = nullptr;
        CPoint p = old->frameToLocal(where);
        old->onMouseExited(p, buttons);
        for (auto* o : std::vector<IMouseObserver*>(mouseObservers)) o->onMouseExited(old, this);
    }
    if (over) {
        mouseOverView = over;
        CPoint p = over->frameToLocal(where);
        over->onMouseEntered(p, buttons);
        for (auto* o : std::vector<IMouseObserver*>(mouseObservers)) o->onMouseEntered(over, this);
    }
}

void CFrame::onMouseLeftWindow() {
    // A drag may go on outside the window, so the hover state is left for onMouseUp to settle.
    if (mouseDownView) return;
    if (CView* old = mouseOverView) {
        mouseOverView = nullptr;
        CPoint p(-1, -1);
        old->onMouseExited(p, CButtonState());
        for (auto* o : std::vector<IMouseObserver*>(mouseObservers)) o->onMouseExited(old, this);
    }
}

bool CFrame::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    if (modalView) {
        if (!modalView->getViewSize().pointInside(where)) return false;
        return modalView->onWheel(where, distance, buttons);
    }
    return CViewContainer::onWheel(where, distance, buttons);
}

int32_t CFrame::onKeyDown(VstKeyCode& key) {
    // The hook registered last is asked first: a dialog shown over another hears its keys first.
    const std::vector<IKeyboardHook*> hooks(keyboardHooks.rbegin(), keyboardHooks.rend());
    for (auto* h : hooks)
        if (h->onKeyDown(key, this) == 1) return 1;
    // The key climbs from the focus view through its parents while they answer -1. The walk stops
    // short of the frame, whose onKeyDown is this very method and would recurse.
    for (CView* v = focusView; v && v != this; v = v->getParentView()) {
        int32_t r = v->onKeyDown(key);
        if (r != -1) return r;
    }
    // The modal view is asked here only if the walk above has not already passed it, that is, when
    // the focus is neither on it nor inside it.
    if (modalView && !(focusView && (modalView == focusView || (modalView->asViewContainer() && modalView->asViewContainer()->isChild(focusView, true))))) {
        int32_t r = modalView->onKeyDown(key);
        if (r != -1) return r;
    }
    // Tab moves the focus only when nobody took the key, and only alone or with Shift; with
    // another modifier it stays unhandled.
    if (key.virt == VKEY_TAB && !(key.modifier & ~MODIFIER_SHIFT))
        return advanceNextFocusView(focusView, key.modifier & MODIFIER_SHIFT) ? 1 : -1;
    return -1;
}

int32_t CFrame::onKeyUp(VstKeyCode& key) {
    for (CView* v = focusView; v && v != this; v = v->getParentView()) {
        int32_t r = v->onKeyUp(key);
        if (r != -1) return r;
    }
    return -1;
}

void CFrame::registerMouseObserver(IMouseObserver* o) {
    if (o && std::find(mouseObservers.begin(), mouseObservers.end(), o) == mouseObservers.end()) mouseObservers.push_back(o);
}

void CFrame::unregisterMouseObserver(IMouseObserver* o) {
    mouseObservers.erase(std::remove(mouseObservers.begin(), mouseObservers.end(), o), mouseObservers.end());
    if (mouseObservers.empty()) mouseObservers.shrink_to_fit();
}

void CFrame::registerKeyboardHook(IKeyboardHook* h) {
    if (h && std::find(keyboardHooks.begin(), keyboardHooks.end(), h) == keyboardHooks.end()) keyboardHooks.push_back(h);
}

void CFrame::unregisterKeyboardHook(IKeyboardHook* h) {
    keyboardHooks.erase(std::remove(keyboardHooks.begin(), keyboardHooks.end(), h), keyboardHooks.end());
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    focusView = view;
    if (old) old->looseFocus();
    if (view) view->takeFocus();
}

static void collectFocusable(CViewContainer* c, std::vector<CView*>& out) {
    for (int32_t i = 0; i < c->getNbViews(); ++i) {
        CView* v = c->getView(i);
        if (!v->isVisible()) continue;
        if (v->getWantsFocus() && v->getMouseEnabled()) out.push_back(v);
        if (auto* cc = v->asViewContainer()) collectFocusable(cc, out);
    }
}

bool CFrame::advanceNextFocusView(CView* from, bool reverse) {
    std::vector<CView*> list;
    CViewContainer* root = this;
    if (modalView && modalView->asViewContainer()) root = modalView->asViewContainer();
    collectFocusable(root, list);
    if (list.empty()) return false;
    auto it = std::find(list.begin(), list.end(), from);
    size_t idx;
    if (it == list.end()) idx = reverse ? list.size() - 1 : 0;
    else {
        size_t cur = size_t(it - list.begin());
        // Wraps at both ends: with 3 views, reverse from index 0 gives (0 + 3 - 1) % 3 = 2. Adding
        // the size first keeps the unsigned value from going below zero.
        idx = reverse ? (cur + list.size() - 1) % list.size() : (cur + 1) % list.size();
    }
    setFocusView(list[idx]);
    return true;
}

bool CFrame::setModalView(CView* view) {
    // A second modal view is refused rather than stacked; the caller must set null first.
    if (view && modalView) return false;
    if (modalView) {
        CView* old = modalView;
        modalView = nullptr;
        removeView(old, true);
    }
    if (view) {
        addView(view);
        modalView = view;
    }
    return true;
}

void CFrame::onViewRemoved(CView* view) {
    // A container can leave the tree and live on (a pane taken out of a split view): the frame forgets
    // the views inside it too.
    auto within = [view](const CView* v) {
        for (; v; v = v->getParentView())
            if (v == view) return true;
        return false;
    };
    // The walk starts at the held pointer and goes up, so the parent links inside the removed
    // subtree must still be intact at this call. No looseFocus or onMouseExited is sent from here.
    if (within(focusView)) focusView = nullptr;
    if (within(mouseOverView)) mouseOverView = nullptr;
    if (within(modalView)) modalView = nullptr;
    if (within(mouseDownView)) mouseDownView = nullptr;
}

namespace {
// The clipboard of frames without a window (offscreen frames, no display).
std::string& processClipboard() {
    static std::string text;
    return text;
}
// A separate flag lets a copied empty text count as an item, while a clipboard that was not yet
// set has none.
bool& processClipboardSet() {
    static bool set = false;
    return set;
}
}  // namespace

bool CFrame::setClipboardText(const std::string& utf8) {
    // The process copy is written even with a window, so frames without one can paste the same
    // text.
    processClipboard() = utf8;
    processClipboardSet() = true;
    if (platform) return platform->setClipboardText(utf8);
    return true;
}

bool CFrame::getClipboardData(int32_t index, std::string& bytes) {
    if (index != 0) return false;
    if (platform) return platform->getClipboardText(bytes);
    if (!processClipboardSet()) return false;
    bytes = processClipboard();
    return true;
}

int32_t CFrame::getClipboardItemCount() {
    std::string text;
    return getClipboardData(0, text) ? 1 : 0;
}

int32_t CFrame::getClipboardItemType(int32_t index) { return index == 0 && getClipboardItemCount() == 1 ? kClipboardText : 0; }
