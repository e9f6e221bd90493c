#pragma once
// A view holding child views, drawn in the order they were added. Children's sizes are in the
// container's own coordinates (its top-left corner is (0, 0) for them).
#include <vector>

#include "platform/gui/CView.h"

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // [GUI thread] Takes over the caller's reference.
    virtual bool addView(CView* view);
    // [GUI thread] As addView, at position in the drawing order (0: below every other child).
    bool insertView(CView* view, int32_t position);
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    int32_t getNbViews() const { return int32_t(children.size()); }
    CView* getView(int32_t index) const;
    bool isChild(const CView* view, bool deep = false) const;
    // The topmost visible child under a point in container coordinates, descending into containers.
    CView* getViewAt(const CPoint& where, bool deep = false, bool mouseEnabledOnly = false) const;

    void setBackgroundColor(const CColor& c) { backgroundColor = c; setDirty(true); }
    const CColor& getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);
    void invalid() override;
    // rect in this container's own coordinates.
    void invalidRect(const CRect& rect) override;
    void setDirty(bool state = true) override;
    // True when this container or a child waits for redrawing; collects their frame rectangles.
    void collectDirty(std::vector<CRect>& out);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    bool removed(CView* parent) override;
    bool isTypeOf(const std::string& name) const override { return name == "CViewContainer" || CView::isTypeOf(name); }
    CViewContainer* asViewContainer() override { return this; }
    // The child that took the last mouse down, null when none.
    CView* getMouseDownView() const { return mouseDownView; }
    void clearMouseDownView() { mouseDownView = nullptr; }

protected:
    std::vector<CView*> children;
    CColor backgroundColor{0, 0, 0, 0};
    CView* mouseDownView = nullptr;
};
