#pragma once
// A two-value control: a small handle dragged inside the pad's rectangle gives a horizontal value
// (0 left .. 1 right) and a vertical one (0 top .. 1 bottom). Outside the pad the vertical value
// is used upward (1 - vertical: 0 at the bottom); setPosition and the undo item take that form.
// Every drag, and every Ctrl-click reset, is one undo step (an XYPadUndoItem pushed on press).
#include <cstdint>

#include "platform/gui/CControl.h"

class EffectBase;

class CXypad : public CControl {
public:
    static constexpr int32_t kTag = 17;

    // [GUI thread] controller: the section that builds the pad (it is also the listener).
    CXypad(const CRect& size, IControlListener* listener, EffectBase* controller, const CColor& handleColor, int32_t handleSize,
           int32_t sectionId);

    // [GUI thread] x: horizontal value; v: upward vertical value. The listener is not told.
    void setPosition(float x, float v);
    float getX() const { return xValue; }
    float getY() const { return yValue; }          // downward, the pad's own form
    float getUpwardY() const { return 1.f - yValue; }
    // Where a Ctrl-click puts the handle (the pad's own form, vertical downward).
    void setDefaultValues(float x, float y) { defaultX = x; defaultY = y; }
    float getDefaultX() const { return defaultX; }
    float getDefaultY() const { return defaultY; }
    CPoint getHandlePoint() const { return handle; }
    int32_t getSectionId() const { return sectionId; }
    bool isDragging() const { return dragging; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CView* newCopy() const override { return new CXypad(*this); }
    bool isTypeOf(const std::string& name) const override { return name == "CXypad" || CControl::isTypeOf(name); }

private:
    static bool onlyLeft(const CButtonState& buttons) { return buttons.getButtonState() == kLButton; }

    EffectBase* controller;
    int32_t sectionId;
    CColor handleColor;
    int32_t handleSize;
    int32_t halfSize;
    CPoint handle;
    CPoint lastDrawn;
    float xValue = 0.f;
    float yValue = 0.f;
    float defaultX = 0.5f;
    float defaultY = 0.5f;
    bool dragging = false;
};
