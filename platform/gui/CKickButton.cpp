/*
 * Draws one of two stacked images by value, and turns a mouse press into an edit in which moves
 * switch the value silently and the release sends the maximum, if the pointer is still inside, and
 * then the minimum.
 */
#include "platform/gui/CKickButton.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CKickButton::CKickButton(const CRect& s, IControlListener* l, int32_t t, CCoord h, CBitmap* bg, const CPoint& off)
    : CControl(s, l, t, bg), heightOfOneImage(h), offset(off) {
    defaultValue = 0.f;
}

void CKickButton::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground())
        ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + (value >= vmax ? heightOfOneImage : 0)));
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    // The move code sets the pressed state at once, which needs the edit opened above.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    float v = getViewSize().pointInside(where) ? vmax : vmin;
    if (v != value) {
        value = v;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventHandled;
    if (value >= vmax) valueChanged();  // released inside: the press counts
    value = vmin;
    valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

// Return and Enter play a whole press and release in one call, so no key-up is needed.
int32_t CKickButton::onKeyDown(VstKeyCode& key) {
    if (key.virt != VKEY_RETURN && key.virt != VKEY_ENTER) return -1;
    beginEdit();
    value = vmax;
    valueChanged();
    value = vmin;
    valueChanged();
    invalid();
    endEdit();
    return 1;
}
