/*
 * Turns a level into lit steps painted over the unlit image. setValue clamps and smooths the input
 * into the inherited value, and draw rounds that to whole LEDs and clips the on image to it. One
 * reference is held on each bitmap from constructor to destructor.
 */
#include "platform/gui/CVuMeter.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CVuMeter::CVuMeter(const CRect& s, CBitmap* on, CBitmap* off, int32_t n, int32_t st) : CControl(s), onBitmap(on), offBitmap(off), nbLed(std::max(1, n)), style(st) {
    if (onBitmap) onBitmap->remember();
    if (offBitmap) offBitmap->remember();
    setMouseEnabled(false);
    setWantsFocus(false);
}

CVuMeter::~CVuMeter() {
    if (onBitmap) onBitmap->forget();
    if (offBitmap) offBitmap->forget();
}

CView* CVuMeter::newCopy() const { return new CVuMeter(size, onBitmap, offBitmap, nbLed, style); }

// The fall is counted per call, not per time: with a decrease of 0.1, a 1 followed by zeros shows
// 0.9, then 0.8.
void CVuMeter::setValue(float v) {
    v = std::clamp(v, 0.f, 1.f);
    // Rises at once, falls by the decrease step: peaks stay readable.
    shown = v >= shown ? v : std::max(v, shown - decrease);
    if (shown != value) setDirty(true);
    value = shown;
}

void CVuMeter::draw(CDrawContext* ctx) {
    bool shared = onBitmap && onBitmap == offBitmap;
    CCoord fh = shared ? onBitmap->getHeight() / 2 : 0;
    CPoint offOfs(0, 0), onOfs(0, fh);
    if (offBitmap) ctx->drawBitmap(offBitmap, size, offOfs);
    // Rounds to the nearest whole LED: 0.54 of 10 LEDs gives floor(5.9) / 10 = 0.5.
    float n = std::floor(value * float(nbLed) + 0.5f) / float(nbLed);
    if (onBitmap && n > 0) {
        CRect lit = size;
        if (style & kHorizontal) lit.right = lit.left + std::round(size.getWidth() * n);
        else lit.top = lit.bottom - std::round(size.getHeight() * n);
        ctx->drawBitmap(onBitmap, lit, CPoint(onOfs.x + (lit.left - size.left), onOfs.y + (lit.top - size.top)));
    }
    setDirty(false);
}
