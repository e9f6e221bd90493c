#pragma once
// A push button: the maximum (frame 1) while pressed with the pointer inside, back to the
// minimum (frame 0) on release. The listener hears the press and the release.
#include "platform/gui/CControl.h"

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, IControlListener* listener, int32_t tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    void setHeightOfOneImage(CCoord h) { heightOfOneImage = h; }
    const CPoint& getBackOffset() const { return offset; }
    bool isTypeOf(const std::string& name) const override { return name == "CKickButton" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CKickButton(*this); }
protected:
    CCoord heightOfOneImage;
    CPoint offset;
};
