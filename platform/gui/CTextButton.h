#pragma once
// A button drawn with a rounded gradient and its title; kick or on/off behaviour.
#include "platform/gui/CTextLabel.h"

class CTextButton : public CTextLabel {
public:
    enum Style { kKickStyle = 0, kOnOffStyle };
    CTextButton(const CRect& size, IControlListener* listener, int32_t tag, const std::string& title, Style style = kKickStyle);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override { hover = true; invalid(); return kMouseEventHandled; }
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override { hover = false; invalid(); return kMouseEventHandled; }
    void setTitle(const std::string& t) { setText(t); }
    bool isTypeOf(const std::string& name) const override { return name == "CTextButton" || CTextLabel::isTypeOf(name); }
    CView* newCopy() const override { return new CTextButton(*this); }
private:
    Style buttonStyle;
    bool hover = false;
    float entryValue = 0;
};
