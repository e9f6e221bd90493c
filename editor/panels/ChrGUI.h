#pragma once
// The chorus page (section 28, parameters chr_delay to chr_wet): delay, mode menu with its 2-character
// display, feedback, rate, depth, width, the two filters and the wet level.
#include "core/ParameterIndexes.h"
#include "editor/panels/TablePanel.h"

class ChrGUI : public TablePanel {
public:
    static constexpr int32_t kSectionId = 28;
    static constexpr int32_t kFirstParameter = P::chr_delay;
    static constexpr int32_t kModeOffset = P::chr_mode - kFirstParameter;
    static constexpr int32_t kModeMenu = 8, kModeDisplay = 9;

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 18).
    ChrGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
};
