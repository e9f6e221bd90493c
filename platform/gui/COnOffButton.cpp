/*
 * Flips a two-state value on a left click or on Return, Enter or Space, with both inputs going
 * through toggle.
 */
#include "platform/gui/COnOffButton.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

COnOffButton::COnOffButton(const CRect& s, IControlListener* l, int32_t t, CBitmap* bg, const CPoint& off) : CControl(s, l, t, bg), offset(off) {
    defaultValue = 0.f;
}

void COnOffButton::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) {
        // The bitmap holds both frames, so a height of 60 puts frame 1 at 30.
        CCoord h = b->getHeight() / 2;
        ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + (value >= vmax ? h : 0)));
    }
    setDirty(false);
}

void COnOffButton::toggle() {
    beginEdit();
    // Same test as in draw: a value between the limits shows as off and goes to vmax.
    value = value >= vmax ? vmin : vmax;
    invalid();
    valueChanged();
    endEdit();
}

CMouseEventResult COnOffButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    toggle();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t COnOffButton::onKeyDown(VstKeyCode& key) {
    if (key.virt != VKEY_RETURN && key.virt != VKEY_ENTER && key.virt != VKEY_SPACE) return -1;
    toggle();
    return 1;
}
