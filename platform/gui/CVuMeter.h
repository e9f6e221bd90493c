#pragma once
// A level meter: the off image, and over it the part of the on image that the value reaches,
// in steps of one LED. When both images are the same bitmap it holds two frames stacked
// vertically, off above on.
#include "platform/gui/CControl.h"

class CVuMeter : public CControl {
public:
    enum Style { kHorizontal = 1 << 0, kVertical = 1 << 1 };
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed, int32_t style = kVertical);
    ~CVuMeter() override;
    void setValue(float v) override;
    void draw(CDrawContext* context) override;
    // Fall of the shown value per redraw, in normalised units.
    void setDecreaseStepValue(float v) { decrease = v; }
    bool isTypeOf(const std::string& name) const override { return name == "CVuMeter" || CControl::isTypeOf(name); }
    CView* newCopy() const override;
private:
    CBitmap* onBitmap;
    CBitmap* offBitmap;
    int32_t nbLed;
    int32_t style;
    float decrease = 0.1f;
    float shown = 0.f;
};
