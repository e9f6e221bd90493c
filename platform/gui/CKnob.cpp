/*
 * Turns drags, wheel steps and arrow keys into value changes and draws the value as a line at an
 * angle or as one picture of a strip. A press opens an edit and fixes the drag mode: circular
 * takes the value from the pointer's angle, linear from its distance to an anchor point. Moves act
 * only while an edit is open and the release closes it, whereas wheel and keys open and close one
 * of their own.
 */
#include "platform/gui/CKnob.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace {
// Screen y grows downwards, so angles run clockwise: from 135 degrees over a span of 270, with a
// normalized value of 0.5 at 270 degrees, straight up.
constexpr double kStartAngle = 3 * M_PI / 4;  // bottom left
constexpr double kRangeAngle = 3 * M_PI / 2;
}

CKnob::CKnob(const CRect& s, IControlListener* l, int32_t t, CBitmap* bg) : CControl(s, l, t, bg) { wheelInc = 0.01f; }

CKnob::CKnob(const CKnob& o) : CControl(o), zoomFactor(o.zoomFactor), linearDrag(o.linearDrag), handleColor(o.handleColor), arcColor(o.arcColor) {}

void CKnob::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) ctx->drawBitmap(b, size);
    CRect r = size;
    r.inset(3, 3);
    CPoint c = r.getCenter();
    double rad = std::min(r.getWidth(), r.getHeight()) / 2;
    double a = kStartAngle + getValueNormalized() * kRangeAngle;
    ctx->setLineWidth(2);
    ctx->setFrameColor(arcColor);
    ctx->drawLine(c, CPoint(c.x + std::cos(a) * rad, c.y + std::sin(a) * rad));
    ctx->setFrameColor(handleColor);
    ctx->drawEllipse(r, kDrawStroked);
    setDirty(false);
}

float CKnob::valueFromPoint(const CPoint& where) const {
    CPoint c = size.getCenter();
    // Straight above the centre atan2 gives -90 degrees; less 135 is -225, wrapped to 135, and 135
    // / 270 puts the value mid-range.
    double a = std::atan2(where.y - c.y, where.x - c.x) - kStartAngle;
    while (a < 0) a += 2 * M_PI;
    while (a >= 2 * M_PI) a -= 2 * M_PI;
    // The dead zone at the bottom snaps to whichever end is nearer.
    double n = a > kRangeAngle ? (a > kRangeAngle + (2 * M_PI - kRangeAngle) / 2 ? 0.0 : 1.0) : a / kRangeAngle;
    return float(vmin + n * getRange());
}

void CKnob::anchor(const CPoint& where, const CButtonState& buttons) {
    firstPoint = where;
    startValue = value;
    dragModifiers = buttons.getModifierState();
    range = kLinearRangePixels;
    if (buttons & kShift) range *= zoomFactor;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (listener && (buttons & (kAlt | kShift | kControl | kApple | kRButton)) && listener->controlModifierClicked(this, buttons) != 0)
        return kMouseEventHandled;
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    CFrame* f = getFrame();
    bool modeLinear = f && f->getKnobMode() == kLinearMode;
    if (buttons & kAlt) modeLinear = !modeLinear;
    dragLinear = linearDrag || modeLinear;
    anchor(where, buttons);
    // Circular mode applies the press position at once, so the value jumps to the pointer; linear
    // mode waits for movement.
    if (!dragLinear) return onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    float old = value;
    if (dragLinear) {
        // Held modifiers changed: the range is worked out again from here.
        if (buttons.getModifierState() != dragModifiers) anchor(where, buttons);
        // Right and up both raise the value: 10 pixels right and 5 up give 15, and a distance of
        // range pixels spans the full value range.
        CCoord diff = (where.x - firstPoint.x) + (firstPoint.y - where.y);
        value = startValue + float(diff / range) * getRange();
    } else {
        value = valueFromPoint(where);
    }
    bounceValue();
    if (value != old) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing()) endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    float step = (buttons & kShift) ? wheelInc * 0.1f : wheelInc;
    // steppedEdit encloses the whole edit, so code reached from beginEdit, valueChanged or endEdit
    // can tell it from a drag.
    steppedEdit = true;
    beginEdit();
    value += distance * step * getRange();
    bounceValue();
    valueChanged();
    invalid();
    endEdit();
    steppedEdit = false;
    return true;
}

int32_t CKnob::onKeyDown(VstKeyCode& key) {
    float step = (key.modifier & MODIFIER_SHIFT) ? wheelInc * 0.1f : wheelInc;
    float dir = 0;
    if (key.virt == VKEY_UP || key.virt == VKEY_RIGHT) dir = 1;
    else if (key.virt == VKEY_DOWN || key.virt == VKEY_LEFT) dir = -1;
    else return -1;
    steppedEdit = true;
    beginEdit();
    value += dir * step * getRange();
    bounceValue();
    valueChanged();
    invalid();
    endEdit();
    steppedEdit = false;
    return 1;
}

// At least one picture is kept, which gives the clamp in draw a valid range.
CAnimKnob::CAnimKnob(const CRect& s, IControlListener* l, int32_t t, int32_t n, CCoord h, CBitmap* bg, const CPoint& off)
    : CKnob(s, l, t, bg), subPixmaps(std::max(1, n)), heightOfOneImage(h), offset(off) {}

void CAnimKnob::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) {
        // Adding 0.5 rounds to the nearest picture: with 64 pictures, 0.25 * 63 + 0.5 = 16.25
        // selects picture 16.
        int frame = int(getValueNormalized() * float(subPixmaps - 1) + 0.5f);
        frame = std::clamp(frame, 0, subPixmaps - 1);
        ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + frame * heightOfOneImage));
    }
    setDirty(false);
}
