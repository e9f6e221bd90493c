/*
 * Declares a slider whose axis and direction come from style bits, with two subclasses that only
 * preset the axis. The value itself lives in CControl; the fields here describe the track, the
 * handle bitmap and the drag in progress. Every conversion between value and pixels depends on
 * horizontal() and inverted(), so a change to either affects drawing and mouse input together.
 */
#pragma once
// A handle moving along a straight track between two positions of the view.
#include "platform/gui/CControl.h"

class CSlider : public CControl {
public:
    // Only kHorizontal, kRight and kTop are tested. Without kHorizontal the slider is vertical;
    // kLeft and kBottom merely name the default directions.
    enum Style { kHorizontal = 1 << 0, kVertical = 1 << 1, kLeft = 1 << 2, kRight = 1 << 3, kTop = 1 << 4, kBottom = 1 << 5 };
    // minPos and maxPos: where the handle's travel starts and ends, in pixels from the view's
    // left (horizontal) or top (vertical) edge.
    CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
            CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kHorizontal | kLeft);
    CSlider(const CSlider& other);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    // The factor divides Shift-drag movement, so it must not be zero.
    void setZoomFactor(float f) { zoomFactor = f; }
    CBitmap* getHandle() const { return handle; }
    // The handle's rectangle in parent coordinates.
    CRect getHandleRect() const;
    bool isTypeOf(const std::string& name) const override { return name == "CSlider" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CSlider(*this); }

protected:
    bool horizontal() const { return style & kHorizontal; }
    // Horizontal sliders grow to the right unless kRight is set; vertical ones grow upwards unless
    // kTop is set, because pixel coordinates grow downwards.
    bool inverted() const { return horizontal() ? (style & kRight) : !(style & kTop); }
    float normalizedFromPosition(CCoord pos) const;
    // May be null, in which case a plain 8 by 8 block is used.
    CBitmap* handle;
    int32_t minPos, maxPos;
    CPoint offset;
    int32_t style;
    float zoomFactor = 10.f;
    // Distance along the track from the handle's leading edge to the pointer, fixed at the press.
    CCoord grabDelta = 0;
    CPoint lastPoint;
    float lastValue = 0;
};

// Adds no state, so the plain CSlider that newCopy() returns behaves the same.
class CHorizontalSlider : public CSlider {
public:
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                      CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kLeft)
        : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style | kHorizontal) {}
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                    CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kBottom)
        : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style | kVertical) {}
};
