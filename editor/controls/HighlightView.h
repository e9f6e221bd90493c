#pragma once
// Invisible marks over the modulation fields that a knob or slider can be dropped on: a source
// field (HighlightSrcView) or a target field (HighlightTrgView). They draw nothing and take no
// mouse events; the drag observer finds them among the frame's sections and reads the parameter
// of the field they cover.
#include <cstdint>

#include "platform/gui/CView.h"

class HighlightView : public CView {
public:
    // [GUI thread] rect in the owning section's coordinates (already scaled).
    HighlightView(const CRect& rect, int32_t parameterIndex, int32_t kind) : CView(rect), parameterIndex(parameterIndex), kind(kind) {
        setMouseEnabled(false);
    }
    int32_t getParameterIndex() const { return parameterIndex; }
    int32_t getKind() const { return kind; }
    void draw(CDrawContext*) override { setDirty(false); }
    bool isTypeOf(const std::string& name) const override { return name == "HighlightView" || CView::isTypeOf(name); }

private:
    int32_t parameterIndex;
    int32_t kind;
};

class HighlightSrcView : public HighlightView {
public:
    using HighlightView::HighlightView;
    bool isTypeOf(const std::string& name) const override { return name == "HighlightSrcView" || HighlightView::isTypeOf(name); }
};

class HighlightTrgView : public HighlightView {
public:
    using HighlightView::HighlightView;
    bool isTypeOf(const std::string& name) const override { return name == "HighlightTrgView" || HighlightView::isTypeOf(name); }
};
