/*
 * Declares a control whose strip layout is fixed at construction, after which the value alone
 * decides which frame is drawn.
 */
#pragma once
// Shows one frame of a strip stacked vertically: frame int(normalised value x (n - 1) + 0.5).
#include "platform/gui/CControl.h"

class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    int32_t getFrameIndex() const;
    int32_t getNumSubPixmaps() const { return subPixmaps; }
    bool isTypeOf(const std::string& name) const override { return name == "CMovieBitmap" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CMovieBitmap(*this); }
private:
    int32_t subPixmaps;
    // Step from one frame's top to the next, in bitmap coordinates.
    CCoord heightOfOneImage;
    // Top left corner of frame 0 inside the background bitmap.
    CPoint offset;
};
