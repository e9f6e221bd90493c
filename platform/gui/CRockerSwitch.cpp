/*
 * A switch that springs back to its middle value. A press begins an edit and chooses a side, moves
 * may change the side, and the release restores the middle and ends the edit. The open edit is
 * what marks a drag in progress.
 */
#include "platform/gui/CRockerSwitch.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CRockerSwitch::CRockerSwitch(const CRect& s, IControlListener* l, int32_t t, CCoord h, CBitmap* bg, const CPoint& off, int32_t st)
    : CControl(s, l, t, bg), heightOfOneImage(h), offset(off), style(st) {
    vmin = -1.f;
    vmax = 1.f;
    value = 0.f;
    defaultValue = 0.f;
}

void CRockerSwitch::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) {
        int frame = value >= vmax ? 2 : (value <= vmin ? 0 : 1);
        ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + frame * heightOfOneImage));
    }
    setDirty(false);
}

CMouseEventResult CRockerSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    // The press is handled as a first move, so the side is chosen in one place.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CRockerSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    // Leaving the control during a drag returns it to the middle.
    float v = (vmin + vmax) / 2;
    if (size.pointInside(where)) {
        // With left 10 and width 40 the split is at 30, so x = 25 gives vmin.
        bool first = (style & kVertical) ? where.y < size.top + size.getHeight() / 2 : where.x < size.left + size.getWidth() / 2;
        v = first ? vmin : vmax;
    }
    // Reports only a change of side, not each mouse move.
    if (v != value) {
        value = v;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventHandled;
    value = (vmin + vmax) / 2;
    valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

bool CRockerSwitch::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    if (wheelOff) return false;
    beginEdit();
    // One wheel step reports a full press and release.
    value = distance > 0 ? vmax : vmin;
    valueChanged();
    value = (vmin + vmax) / 2;
    valueChanged();
    invalid();
    endEdit();
    return true;
}
