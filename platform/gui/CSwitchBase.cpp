/*
 * Maps a pointer position to one of a fixed number of values and shows the matching frame of a
 * bitmap strip. A press opens the edit and is then handled as a move, so clicking and dragging
 * share valueForPoint(); the release closes the edit.
 */
#include "platform/gui/CSwitchBase.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

// Both counts are raised to at least 1, which keeps the divisions and clamps below valid.
CSwitchBase::CSwitchBase(const CRect& s, IControlListener* l, int32_t t, int32_t n, CCoord h, int32_t pos, CBitmap* bg, const CPoint& off, bool hor)
    : CControl(s, l, t, bg), subPixmaps(std::max(1, n)), heightOfOneImage(h), positions(std::max(1, pos)), offset(off), horizontal(hor) {}

int32_t CSwitchBase::getPosition() const {
    if (positions <= 1) return 0;
    return std::clamp(int32_t(std::lround(getValueNormalized() * float(positions - 1))), 0, positions - 1);
}

void CSwitchBase::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) {
        // Frames and positions may differ in number: value 0.5 with 5 frames gives frame 2, drawn
        // from two image heights down.
        int32_t frame = positions <= 1 ? 0 : int32_t(std::lround(getValueNormalized() * float(subPixmaps - 1)));
        frame = std::clamp(frame, 0, subPixmaps - 1);
        ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + frame * heightOfOneImage));
    }
    setDirty(false);
}

float CSwitchBase::valueForPoint(const CPoint& where) const {
    CCoord along = horizontal ? where.x - size.left : where.y - size.top;
    CCoord length = horizontal ? size.getWidth() : size.getHeight();
    // With 3 positions over 90 pixels, a pointer at 65 gives 2. The clamp below holds a drag
    // outside the view at the end positions.
    int32_t p = length > 0 ? int32_t(along / (length / positions)) : 0;
    p = std::clamp(p, 0, positions - 1);
    float n = positions > 1 ? float(p) / float(positions - 1) : 0.f;
    return vmin + n * getRange();
}

CMouseEventResult CSwitchBase::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // Relies on beginEdit() above, since onMouseMoved() ignores moves outside an edit.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSwitchBase::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    float v = valueForPoint(where);
    if (v != value) {
        value = v;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing()) endEdit();
    return kMouseEventHandled;
}
