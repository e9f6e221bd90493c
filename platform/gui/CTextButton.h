/*
 * Declares a label that acts as a button. Its state is the inherited control value, maximum
 * meaning pressed or on, while the fields here affect only its look and its press behaviour. Hover
 * lightens the gradient and has no effect on the flat look.
 */
#pragma once
// A button drawn with a rounded gradient and its title; kick or on/off behaviour.
#include "platform/gui/CTextLabel.h"

class CTextButton : public CTextLabel {
public:
    // kKickStyle returns to the minimum on release; kOnOffStyle flips between minimum and maximum
    // at each press.
    enum Style { kKickStyle = 0, kOnOffStyle };
    CTextButton(const CRect& size, IControlListener* listener, int32_t tag, const std::string& title, Style style = kKickStyle);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override { hover = true; invalid(); return kMouseEventHandled; }
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override { hover = false; invalid(); return kMouseEventHandled; }
    void setTitle(const std::string& t) { setText(t); }
    // A flat look instead of the gradient: fill and frame colours, and those while pressed.
    void setFlatColours(const CColor& fill, const CColor& frame, const CColor& pressedFill, const CColor& pressedFrame, CCoord radius) {
        // No member clears this again, so the flat look stays for the button's life and passes to
        // its copies.
        flat = true;
        flatFill = fill;
        flatFrame = frame;
        flatPressedFill = pressedFill;
        flatPressedFrame = pressedFrame;
        cornerRadius = radius;
        setDirty(true);
    }
    bool isTypeOf(const std::string& name) const override { return name == "CTextButton" || CTextLabel::isTypeOf(name); }
    CView* newCopy() const override { return new CTextButton(*this); }
private:
    Style buttonStyle;
    bool hover = false;
    bool flat = false;
    CColor flatFill{}, flatFrame{}, flatPressedFill{}, flatPressedFrame{};
    // Used by the flat look only; the gradient look has a fixed radius.
    CCoord cornerRadius = 4;
    float entryValue = 0;
};
