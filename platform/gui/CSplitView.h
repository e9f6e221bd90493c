#pragma once
// A container that lays its children out side by side, left to right, from its own left edge, with a
// fixed gap (the separator) between neighbours. Each child keeps its width and its vertical place.
// When the split view's own width changes, the first child takes the whole change.
//
// Threads: the GUI thread.
#include "platform/gui/CViewContainer.h"

class CSplitView : public CViewContainer {
public:
    explicit CSplitView(const CRect& size, CCoord separatorWidth = 0);

    // Adding or removing a child lays the row out again.
    bool addView(CView* view) override;
    bool removeView(CView* view, bool withForget = true) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;

    // Widens (delta > 0) or narrows a child and moves the children after it along.
    void changeViewWidth(CView* view, CCoord delta);
    // Places every child right of the one before it.
    void layoutViews();
    CCoord getSeparatorWidth() const { return separatorWidth; }
    bool isTypeOf(const std::string& name) const override { return name == "CSplitView" || CViewContainer::isTypeOf(name); }

private:
    CCoord separatorWidth;
};
