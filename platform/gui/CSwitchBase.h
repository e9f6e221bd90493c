/*
 * Declares the shared switch logic and two subclasses that differ only in the axis they pass to
 * it. The control's value is the sole record of the position, so getPosition() and the drawn frame
 * are both computed from it on demand.
 */
#pragma once
// A switch of n positions drawn from n frames stacked vertically; the position follows the
// pointer along one axis. Value = position / (n - 1) over the control's range.
#include "platform/gui/CControl.h"

class CSwitchBase : public CControl {
public:
    // subPixmaps counts the frames in the background bitmap and heightOfOneImage is the step
    // between them; positions counts the selectable values. The frames are stacked vertically
    // whichever axis the pointer uses.
    CSwitchBase(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps, CCoord heightOfOneImage,
                int32_t positions, CBitmap* background, const CPoint& offset, bool horizontal);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32_t getPositions() const { return positions; }
    // Rounds to the nearest position, counted from 0: with 3 positions a normalized value of 0.5
    // gives 1.
    int32_t getPosition() const;
protected:
    // Returns a value in the control's own range, not a normalized one.
    float valueForPoint(const CPoint& where) const;
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    // Never below 1; a switch with one position always yields the minimum.
    int32_t positions;
    // Top left corner of the first frame within the bitmap.
    CPoint offset;
    bool horizontal;
};

class CHorizontalSwitch : public CSwitchBase {
public:
    CHorizontalSwitch(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps, CCoord heightOfOneImage,
                      int32_t positions, CBitmap* background, const CPoint& offset = CPoint())
        : CSwitchBase(size, listener, tag, subPixmaps, heightOfOneImage, positions, background, offset, true) {}
    bool isTypeOf(const std::string& name) const override { return name == "CHorizontalSwitch" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CHorizontalSwitch(*this); }
};

class CVerticalSwitch : public CSwitchBase {
public:
    CVerticalSwitch(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps, CCoord heightOfOneImage,
                    int32_t positions, CBitmap* background, const CPoint& offset = CPoint())
        : CSwitchBase(size, listener, tag, subPixmaps, heightOfOneImage, positions, background, offset, false) {}
    bool isTypeOf(const std::string& name) const override { return name == "CVerticalSwitch" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CVerticalSwitch(*this); }
};
