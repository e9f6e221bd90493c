#pragma once
// The shaper page (section 26, parameters shp_mode to shp_hq): shaping mode, band and high-quality
// switches, drive, bit and rate reduction, the two filters and the wet level.
#include "core/ParameterIndexes.h"
#include "editor/panels/FxModePanel.h"

class ShpGUI : public FxModePanel {
public:
    static constexpr int32_t kSectionId = 26;
    static constexpr int32_t kFirstParameter = P::shp_mode;

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 16).
    ShpGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);
};
