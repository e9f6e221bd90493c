#pragma once
// A picture with an optional frame: with a positive frame width the picture is inset by
// (frame width + 1) on every side and the frame is stroked along the view's edge.
#include "platform/gui/CView.h"

class CBitmapView : public CView {
public:
    explicit CBitmapView(const CRect& size) : CView(size) {}
    // [GUI thread]
    virtual void setFrameWidth(int32_t width) { frameWidth = width; setDirty(true); }
    virtual int32_t getFrameWidth() const { return frameWidth; }
    virtual void setFrameColor(const CColor& c) { frameColor = c; setDirty(true); }
    virtual void getFrameColor(CColor& c) const { c = frameColor; }
    void draw(CDrawContext* context) override;
    CView* newCopy() const override { return new CBitmapView(*this); }
private:
    int32_t frameWidth = 0;
    CColor frameColor{255, 255, 255, 255};
};
