/*
 * Declares a button whose click and key handlers share one private toggle, so both report a change
 * in the same way.
 */
#pragma once
// A two-frame button that toggles between its minimum (frame 0) and maximum (frame 1).
#include "platform/gui/CControl.h"

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    bool isTypeOf(const std::string& name) const override { return name == "COnOffButton" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new COnOffButton(*this); }
private:
    void toggle();
    // Start of frame 0 in the bitmap; frame 1 begins half the bitmap's height below it.
    CPoint offset;
};
