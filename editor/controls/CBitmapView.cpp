/*
 * Paints the background picture first and strokes the frame after it, so the frame also shows when
 * there is no picture.
 */
#include "editor/controls/CBitmapView.h"

#include "platform/gui/CDrawContext.h"

void CBitmapView::draw(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) {
        CRect dest = size;
        if (frameWidth > 0) dest.inset(frameWidth + 1, frameWidth + 1);
        ctx->drawBitmap(b, dest, CPoint(0, 0), 1.f);
    }
    if (frameWidth > 0) {
        ctx->setLineWidth(frameWidth);
        ctx->setFrameColor(frameColor);
        ctx->drawRect(size, kDrawStroked);
    }
    setDirty(false);
}
