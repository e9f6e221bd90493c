#pragma once
// Shows the part of a bitmap that begins at a source offset and is as large as the view.
// Mouse-disabled, so clicks reach the views below it.
#include "platform/gui/CControl.h"

class IconView : public CControl {
public:
    // [GUI thread] The bitmap becomes the background (a reference is taken).
    IconView(const CRect& size, const CPoint& sourceOffset, CBitmap* bitmap);
    void draw(CDrawContext* context) override;
    bool isTypeOf(const std::string& name) const override { return name == "IconView" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new IconView(*this); }
    const CPoint& getSourceOffset() const { return sourceOffset; }
    void setSourceOffset(const CPoint& offset) { sourceOffset = offset; }
private:
    CPoint sourceOffset;
};
