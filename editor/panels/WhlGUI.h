#pragma once
// The wheel panel (section 32, parameters bend_up to drift): pitch-bend range up and down in semitones,
// glide time with its logarithmic mode, and the drift switch.
#include "core/ParameterIndexes.h"
#include "editor/panels/TablePanel.h"

class WhlGUI : public TablePanel {
public:
    static constexpr int32_t kSectionId = 32;
    static constexpr int32_t kFirstParameter = P::bend_up;
    // Parameter offsets of the bend ranges; their menus and displays.
    static constexpr int32_t kBendUp = P::bend_up - kFirstParameter, kBendDown = P::bend_dn - kFirstParameter;
    static constexpr int32_t kBendUpMenu = 3, kBendDownMenu = 4, kBendUpDisplay = 5, kBendDownDisplay = 6;

    // [GUI thread] rect placed by the layout; no background.
    WhlGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
};
