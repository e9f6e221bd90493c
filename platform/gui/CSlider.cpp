/*
 * Draws a handle on a straight track and turns mouse and wheel input into the control's normalized
 * value. The value is the only position state: getHandleRect() maps value to pixels for drawing
 * and hit testing, and normalizedFromPosition() maps pixels back. A press opens the edit and fixes
 * grabDelta, moves work only while that edit is open, and the release closes it. A wheel step
 * opens and closes an edit of its own.
 */
#include "platform/gui/CSlider.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CSlider::CSlider(const CRect& s, IControlListener* l, int32_t t, int32_t mn, int32_t mx, CBitmap* h, CBitmap* bg, const CPoint& off, int32_t st)
    : CControl(s, l, t, bg), handle(h), minPos(mn), maxPos(mx), offset(off), style(st) {
    // The slider holds its own reference to the handle bitmap, released in the destructor.
    if (handle) handle->remember();
    wheelInc = 0.01f;
}

CSlider::CSlider(const CSlider& o)
    : CControl(o), handle(o.handle), minPos(o.minPos), maxPos(o.maxPos), offset(o.offset), style(o.style), zoomFactor(o.zoomFactor) {
    // Both objects will call forget() on the shared bitmap, so the copy needs a reference of its
    // own.
    if (handle) handle->remember();
}

CSlider::~CSlider() {
    if (handle) handle->forget();
}

CRect CSlider::getHandleRect() const {
    CCoord hw = handle ? handle->getWidth() : 8, hh = handle ? handle->getHeight() : 8;
    float n = getValueNormalized();
    // An inverted slider has its minimum at the far end of the track. With minPos 10, maxPos 110
    // and value 0.25 the handle starts at 35, or at 85 when inverted.
    if (inverted()) n = 1.f - n;
    CCoord travel = CCoord(maxPos - minPos);
    if (horizontal()) {
        CCoord x = size.left + minPos + n * travel;
        CCoord y = size.top + (size.getHeight() - hh) / 2;
        return CRect(x, y, x + hw, y + hh);
    }
    CCoord y = size.top + minPos + n * travel;
    CCoord x = size.left + (size.getWidth() - hw) / 2;
    return CRect(x, y, x + hw, y + hh);
}

void CSlider::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) ctx->drawBitmap(b, size, offset);
    CRect h = getHandleRect();
    if (handle) ctx->drawBitmap(handle, h);
    else {
        ctx->setFillColor(CColor{230, 236, 245, 255});
        ctx->drawRect(h, kDrawFilled);
    }
    setDirty(false);
}

float CSlider::normalizedFromPosition(CCoord pos) const {
    CCoord travel = CCoord(maxPos - minPos);
    // Exact inverse of getHandleRect(): pos is the handle's leading edge, not its centre. With no
    // travel the quotient is replaced by 0, which avoids a division by zero.
    float n = travel > 0 ? float((pos - minPos) / travel) : 0.f;
    n = std::clamp(n, 0.f, 1.f);
    return inverted() ? 1.f - n : n;
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    CRect h = getHandleRect();
    CCoord pos = horizontal() ? where.x - size.left : where.y - size.top;
    CCoord hstart = horizontal() ? h.left - size.left : h.top - size.top;
    CCoord hlen = horizontal() ? h.getWidth() : h.getHeight();
    if (pos >= hstart && pos < hstart + hlen) {
        grabDelta = pos - hstart;  // keep the grip point under the pointer
    } else {
        // A press beside the handle centres it on the pointer: with a handle 8 long, a press at 60
        // puts its leading edge at 56.
        grabDelta = hlen / 2;
        float old = value;
        setValueNormalized(normalizedFromPosition(pos - grabDelta));
        if (value != old) { valueChanged(); invalid(); }
    }
    lastPoint = where;
    lastValue = value;
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    float old = value;
    if (buttons & kShift) {
        // Fine adjustment: movement counts zoomFactor times less.
        CCoord d = horizontal() ? where.x - lastPoint.x : where.y - lastPoint.y;
        // At least 1, so that equal end positions do not divide by zero. A 20 pixel move over 100
        // pixels of travel at zoomFactor 10 changes the value by 0.02.
        CCoord travel = CCoord(std::max(1, maxPos - minPos));
        float dn = float(d / travel / zoomFactor);
        if (inverted()) dn = -dn;
        setValueNormalized(getValueNormalized() + dn);
    } else {
        CCoord pos = horizontal() ? where.x - size.left : where.y - size.top;
        setValueNormalized(normalizedFromPosition(pos - grabDelta));
    }
    // Updated on coarse moves too, so pressing Shift in mid-drag continues from the current point
    // without a jump.
    lastPoint = where;
    if (value != old) { valueChanged(); invalid(); }
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing()) endEdit();
    return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    // Stays set until after endEdit(), so whatever the edit calls reach can see that this is a
    // step and not a drag.
    steppedEdit = true;
    beginEdit();
    setValueNormalized(getValueNormalized() + distance * ((buttons & kShift) ? wheelInc * 0.1f : wheelInc));
    valueChanged();
    invalid();
    endEdit();
    steppedEdit = false;
    return true;
}
