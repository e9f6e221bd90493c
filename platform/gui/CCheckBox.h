#pragma once
// A check box drawn from a strip of six frames stacked vertically (off, on, mixed, then the
// same three while pressed), with its title beside the box.
#include "platform/gui/CTextLabel.h"

class CCheckBox : public CTextLabel {
public:
    CCheckBox(const CRect& size, IControlListener* listener, int32_t tag, const std::string& title, CBitmap* bitmap);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    bool isChecked() const { return value >= vmax; }
    bool isTypeOf(const std::string& name) const override { return name == "CCheckBox" || CTextLabel::isTypeOf(name); }
    CView* newCopy() const override { return new CCheckBox(*this); }
private:
    bool pressed = false;
};
