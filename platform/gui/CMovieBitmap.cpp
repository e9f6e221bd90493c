/*
 * Shows a control's value as one picture cut from a vertical strip; the frame is worked out anew
 * from the value on each draw.
 */
#include "platform/gui/CMovieBitmap.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

// A count below 1 becomes 1, which keeps the upper bound in getFrameIndex from going negative.
CMovieBitmap::CMovieBitmap(const CRect& s, IControlListener* l, int32_t t, int32_t n, CCoord h, CBitmap* bg, const CPoint& off)
    : CControl(s, l, t, bg), subPixmaps(std::max(1, n)), heightOfOneImage(h), offset(off) {
    setWantsFocus(false);
}

int32_t CMovieBitmap::getFrameIndex() const {
    float n = std::clamp(getValueNormalized(), 0.f, 1.f);
    // With 5 frames, 0.6 gives 2.4 + 0.5 = 2.9, so frame 2.
    return std::clamp(int32_t(n * float(subPixmaps - 1) + 0.5f), 0, subPixmaps - 1);
}

void CMovieBitmap::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) ctx->drawBitmap(b, size, CPoint(offset.x, offset.y + getFrameIndex() * heightOfOneImage));
    setDirty(false);
}
