/*
 * Draws its background bitmap shifted by a source offset, as a passive control without listener,
 * mouse input or focus.
 */
#include "editor/controls/IconView.h"

#include "platform/gui/CDrawContext.h"

IconView::IconView(const CRect& s, const CPoint& offset, CBitmap* bitmap) : CControl(s, nullptr, 0, bitmap), sourceOffset(offset) {
    setMouseEnabled(false);
    setWantsFocus(false);
}

void IconView::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) ctx->drawBitmap(b, size, sourceOffset, 1.f);
    setDirty(false);
}
