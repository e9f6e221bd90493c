/*
 * Turns samples into line segments in view coordinates and strokes them over the background, with
 * an optional marker. setSamples prepares the segments outside the lock and swaps them in under
 * it; draw strokes a copy, so neither holds the lock for long.
 */
#include "editor/controls/CWaveDisplay.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/os/MutexGuard.h"

CWaveDisplay::CWaveDisplay(const CRect& s, CBitmap* bg, float lw, int32_t kind) : CView(s), lineWidth(lw), colourKind(kind) {
    if (bg) setBackground(bg);
}

CWaveDisplay::~CWaveDisplay() = default;

CColor CWaveDisplay::getLineColor() const {
    if (dimmed) return CColor{127, 127, 127, 127};
    if (colourKind == 3) return CColor{164, 191, 240, 255};
    if (colourKind == 4) return CColor{174, 201, 240, 255};
    return CColor{39, 194, 245, 255};
}

void CWaveDisplay::setSamples(const float* s, size_t count, float marker, int32_t m, bool redraw) {
    markerPosition = marker;
    mode = m;
    const float left = float(size.left), top = float(size.top), right = float(size.right), bottom = float(size.bottom);
    const float w = right - left;
    const float n = w - 1;
    const float thick = lineWidth > 1 ? 1.f : 0.f;
    // Height 50 and line width 2 give 47, so samples 1 and 0 land at top + 1 and top + 48.
    const float mh = (bottom - top) - 1 - 2 * thick;
    // Columns left unfilled keep both points at the origin, which draw skips.
    std::vector<Segment> prepared(size_t(w > 0 ? w : 0));
    auto sample = [&](size_t i) { return s && i < count ? s[i] : 0.f; };
    // Only columns that have both of their samples are built.
    size_t usable = count > 0 ? count - 1 : 0;
    if (mode == kFromBottom) {
        for (size_t i = 0; float(i) < n && i < usable; ++i) {
            float x0 = left + float(i);
            float x1 = (float(i) == w - 2) ? x0 : x0 + 1;  // the last segment is vertical
            prepared[i] = {CPoint(x0, top + thick + (1 - sample(i)) * mh), CPoint(x1, top + thick + (1 - sample(i + 1)) * mh)};
        }
    } else if (mode == kCentred) {
        // Samples are scaled by the full height around the middle, so -0.5 to 0.5 spans the view
        // and positive values go down.
        float c = float(int((bottom - top) * 0.5f + top));
        for (size_t i = 0; float(i) < n && i < usable; ++i)
            prepared[i] = {CPoint(left + float(i), c + mh * sample(i)), CPoint(left + float(i) + 1, c + mh * sample(i + 1))};
    }
    {
        MutexGuard g(&lock);
        // The old segments move into prepared and are freed after the lock is released.
        lines.swap(prepared);
        newData = true;
    }
    if (redraw) setDirty(true);
}

std::vector<CWaveDisplay::Segment> CWaveDisplay::copyLines() {
    MutexGuard g(&lock);
    return lines;
}

void CWaveDisplay::draw(CDrawContext* ctx) {
    {
        MutexGuard g(&lock);
        // Must be cleared before copyLines: a curve swapped in after the copy then leaves the flag
        // set, and the view stays dirty.
        newData = false;
    }
    ctx->setLineWidth(lineWidth);
    ctx->setAntialias(true);
    if (CBitmap* b = getBackground()) ctx->drawBitmap(b, size, CPoint(size.left, size.top), 1.f);
    ctx->setFrameColor(getLineColor());
    for (const Segment& sgm : copyLines())
        if (!(sgm.a == CPoint() && sgm.b == CPoint())) ctx->drawLine(sgm.a, sgm.b);
    if (mode == kCentred && markerPosition != 0) {
        ctx->setFrameColor(kMarkerColor);
        float X = float(size.left) + float(size.getWidth() - 1) * markerPosition;
        // For X = 59.75 this is int(120.0) / 2 = 60; anything from 59 up to just below that gives
        // 59.
        int x = int(2 * X + 0.5f) / 2;
        ctx->drawLine(CPoint(x, size.top), CPoint(x, size.bottom));
    }
    MutexGuard g(&lock);
    if (!newData) setDirty(false);  // a curve that arrived meanwhile is drawn next time
}
