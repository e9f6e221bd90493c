#pragma once
// A three-frame rocker: pressing its left (or upper) half sends the minimum, the other half the
// maximum, and releasing returns to the middle. The mouse wheel can be switched off.
#include "platform/gui/CControl.h"

class CRockerSwitch : public CControl {
public:
    enum Style { kHorizontal = 1 << 0, kVertical = 1 << 1 };
    CRockerSwitch(const CRect& size, IControlListener* listener, int32_t tag, CCoord heightOfOneImage, CBitmap* background,
                  const CPoint& offset = CPoint(), int32_t style = kHorizontal);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    // With the wheel off, a wheel event is not handled and the value stays.
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    void setWheelOff(bool off) { wheelOff = off; }
    bool isWheelOff() const { return wheelOff; }
    bool isTypeOf(const std::string& name) const override { return name == "CRockerSwitch" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CRockerSwitch(*this); }
private:
    CCoord heightOfOneImage;
    CPoint offset;
    int32_t style;
    bool wheelOff = false;
};
