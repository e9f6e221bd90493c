#pragma once
// A kick button with a hover image. Its bitmap holds four frames of equal height stacked
// vertically: 0 normal, 1 pressed, 2 disabled, 3 hover.
#include "platform/gui/CKickButton.h"

class CKickButtonExt : public CKickButton {
public:
    using CKickButton::CKickButton;
    // [GUI thread]
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    void setMouseEnabled(bool enable) override;
    bool isHovering() const { return hovering; }
    CView* newCopy() const override { return new CKickButtonExt(*this); }
private:
    bool hovering = false;
};
