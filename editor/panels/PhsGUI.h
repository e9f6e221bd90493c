#pragma once
// The phaser page (section 27, parameters phs_stages to phs_pre): stage count or vowel mode, frequency,
// feedback, spread, rate, depth, wet level and the pre switch.
#include "core/ParameterIndexes.h"
#include "editor/panels/FxModePanel.h"

class PhsGUI : public FxModePanel {
public:
    static constexpr int32_t kSectionId = 27;
    static constexpr int32_t kFirstParameter = P::phs_stages;

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 17).
    PhsGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);
};
