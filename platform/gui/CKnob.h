#pragma once
// A rotary control. Dragging is circular or linear as the frame's knob mode says (Alt swaps
// the two); with linear drag set it is always linear. Linear: the whole range takes 200 pixels
// (upward and rightward add), or 200 x the zoom factor while Shift is held.
#include "platform/gui/CControl.h"

class CKnob : public CControl {
public:
    CKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr);
    CKnob(const CKnob& other);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;

    void setZoomFactor(float f) { zoomFactor = f; }
    float getZoomFactor() const { return zoomFactor; }
    // Makes every drag linear, whatever the knob mode and Alt say.
    virtual void setLinearDrag() { linearDrag = true; }
    bool isLinearDrag() const { return linearDrag; }
    void setColorHandle(const CColor& c) { handleColor = c; }
    void setColorArc(const CColor& c) { arcColor = c; }

    bool isTypeOf(const std::string& name) const override { return name == "CKnob" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CKnob(*this); }

    static constexpr CCoord kLinearRangePixels = 200;

protected:
    float valueFromPoint(const CPoint& where) const;
    void anchor(const CPoint& where, const CButtonState& buttons);
    float zoomFactor = 1.5f;
    bool linearDrag = false;
    CColor handleColor{230, 236, 245, 255};
    CColor arcColor{39, 194, 245, 255};
    // drag state
    bool dragLinear = false;
    CPoint firstPoint;
    float startValue = 0;
    CCoord range = kLinearRangePixels;
    int32_t dragModifiers = 0;
};

// A knob drawn from a strip of frames stacked vertically.
class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps, CCoord heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    bool isTypeOf(const std::string& name) const override { return name == "CAnimKnob" || CKnob::isTypeOf(name); }
    CView* newCopy() const override { return new CAnimKnob(*this); }
protected:
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    CPoint offset;
};
