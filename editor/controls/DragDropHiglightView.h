#pragma once
// The picture of a modulation drag: a dimming veil over the whole editor, a frame around every
// field that can take the dragged control (brighter under the pointer) and a line from the
// control to the pointer. KnobDragMouseObserver owns the candidate list; the view redraws from it.
#include <cstdint>
#include <vector>

#include "platform/gui/CViewContainer.h"

class CBitmap;

// A field the dragged control can be dropped on, in frame coordinates.
struct DragCandidate {
    static constexpr int32_t kIdle = 1;
    static constexpr int32_t kUnderPointer = 2;
    CRect rect;
    int32_t state = kIdle;
};

class DragDropHiglightView : public CViewContainer {
public:
    static constexpr int32_t kHighlightBitmap = 604;  // two frames: under the pointer, other candidates

    // [GUI thread] size: the frame's whole rectangle. highlight may be null (no frames drawn).
    DragDropHiglightView(const CRect& size, CBitmap* highlight, const std::vector<DragCandidate>* candidates, float scaleFactor);
    ~DragDropHiglightView() override;

    // [GUI thread] Rebuilds the children: one frame per candidate, then the line from start to current.
    virtual void showDrag(const CPoint& start, const CPoint& current);
    virtual void setStartPoint(const CPoint& start) { showDrag(start, currentPoint); }
    virtual void setCurrentPoint(const CPoint& current) { showDrag(startPoint, current); }
    // Hiding also forgets the line's bounds.
    virtual void setShown(bool shown);

    const CRect& getLineBounds() const { return lineBounds; }
    const CPoint& getStartPoint() const { return startPoint; }
    const CPoint& getCurrentPoint() const { return currentPoint; }
    bool isTypeOf(const std::string& name) const override { return name == "DragDropHiglightView" || CViewContainer::isTypeOf(name); }

private:
    CPoint startPoint, currentPoint;
    CRect lineBounds;
    const std::vector<DragCandidate>* candidates;
    float scaleFactor;
    CBitmap* highlight;
};

// One candidate's frame: the upper half of the highlight bitmap under the pointer, the lower otherwise.
class HighlightRectView : public CView {
public:
    HighlightRectView(const CRect& rect, CBitmap* highlight, int32_t state, float scaleFactor);
    ~HighlightRectView() override;
    void draw(CDrawContext* context) override;
    int32_t getState() const { return state; }
    // Height of one of the bitmap's two frames (one pixel more at 150 %, whose image rounds up).
    static int32_t frameHeight(const CBitmap* highlight, float scaleFactor);

private:
    CBitmap* highlight;
    int32_t state;
    float scaleFactor;
};

// The line from the dragged control to the pointer, with a dot at each end. Points in the
// overlay's coordinates; the view spans the line's bounds.
class LineView : public CView {
public:
    LineView(const CRect& bounds, const CColor& colour, float width, const CPoint& start, const CPoint& end);
    void draw(CDrawContext* context) override;
    const CPoint& getStart() const { return start; }
    const CPoint& getEnd() const { return end; }

private:
    CColor colour;
    float width;
    CPoint start, end;
};
