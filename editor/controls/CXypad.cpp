/*
 * Converts between pointer positions in a rectangle and a pair of 0..1 values. A left press
 * records the undo state, then either jumps to the defaults or opens an edit and hands the same
 * point to the move handler, which places the handle, derives the values and tells the listener;
 * the release closes the edit. The dirty flag links these steps: a changed handle sets it, the
 * listener is called while it is set, and drawing clears it.
 */
#include "editor/controls/CXypad.h"

#include "core/EffectBase.h"
#include "editor/EffectBaseDelegate.h"
#include "editor/controls/XYPadUndoItem.h"
#include "platform/gui/CDrawContext.h"

CXypad::CXypad(const CRect& s, IControlListener* l, EffectBase* c, const CColor& colour, int32_t hs, int32_t id)
    : CControl(s, l, kTag), controller(c), sectionId(id), handleColor(colour), handleSize(hs), halfSize(hs / 2),
      handle(s.left + hs / 2, s.top + hs / 2) {
    setTransparency(true);
}

// The upward value is flipped for both the handle and the stored value: with top 100, height 200
// and v 0.75, the handle lands at y 150 and yValue becomes 0.25.
void CXypad::setPosition(float x, float v) {
    const float left = float(size.left), top = float(size.top), w = float(size.right - size.left), h = float(size.bottom - size.top);
    handle = CPoint(left + w * x, top + h * (1.f - v));
    const bool changed = x != xValue || (1.f - v) != yValue;
    xValue = x;
    yValue = 1.f - v;
    if (changed) setDirty(true);
}

void CXypad::draw(CDrawContext* context) {
    context->setAntialias(false);
    context->setFrameColor(handleColor);
    context->setLineWidth(handleSize <= 10 ? 1 : 2);
    const CCoord h = halfSize;
    context->drawRect(CRect(handle.x - h, handle.y - h - 1, handle.x + h + 2, handle.y + h + 1), kDrawStroked);
    setDirty(false);
}

CMouseEventResult CXypad::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!onlyLeft(buttons)) return kMouseEventHandled;
    // The state before the drag (or the reset) is what undo brings back. The item keeps the
    // editor's own effect, not the section that built the pad: a rebuild deletes the section
    // while the undo list (owned by that effect) keeps the item.
    EffectBase* owner = controller;
    if (auto* delegate = dynamic_cast<EffectBaseDelegate*>(controller)) owner = delegate->getEffect();
    if (owner) owner->pushUndoItem(new XYPadUndoItem(owner, getTag(), xValue, 1.f - yValue, sectionId));
    if (buttons & kControl) {
        const CPoint moved(int(size.left + (size.right - size.left) * defaultX), int(size.top + (size.bottom - size.top) * defaultY));
        if (moved != handle) {
            handle = moved;
            setDirty(true);
        }
        // The values take the exact defaults, not the handle's whole pixel: in a pad 101 wide with
        // its left edge at 0, the handle sits at 50 while xValue is 0.5.
        xValue = defaultX;
        yValue = defaultY;
        if (isDirty() && listener) listener->valueChanged(this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    handle = CPoint(int(where.x), int(where.y));
    // Must precede the call below, which returns at once unless a drag is running.
    dragging = true;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CXypad::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging || !onlyLeft(buttons)) return kMouseEventHandled;
    CPoint p(where.x, where.y - 1);
    // One pixel inside the edges.
    if (p.x < size.left) p.x = size.left + 1;
    if (p.x > size.right) p.x = size.right - 1;
    if (p.y < size.top) p.y = size.top + 1;
    if (p.y > size.bottom) p.y = size.bottom - 1;
    handle = p;
    if (handle != lastDrawn) {
        lastDrawn = handle;
        setDirty(true);
    }
    xValue = float(handle.x - size.left) / float(size.right - size.left);
    yValue = float(handle.y - size.top) / float(size.bottom - size.top);
    if (isDirty() && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult CXypad::onMouseUp(CPoint&, const CButtonState& buttons) {
    // A reset never sets the flag, so endEdit here pairs only with the beginEdit of a drag press.
    if (onlyLeft(buttons) && dragging) {
        endEdit();
        dragging = false;
    }
    return kMouseEventHandled;
}
