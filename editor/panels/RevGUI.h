#pragma once
// The reverb page (section 30, parameters rev_mode to rev_wet): reverb mode, pre-delay (a free time, or a
// note value while tempo sync is on), damping, width, decay, colour and wet level.
#include "core/ParameterIndexes.h"
#include "editor/panels/FxModePanel.h"

class RevGUI : public FxModePanel {
public:
    static constexpr int32_t kSectionId = 30;
    static constexpr int32_t kFirstParameter = P::rev_mode;
    // Parameter offsets of the pre-delay pair and its switch.
    static constexpr int32_t kSync = P::rev_sync - kFirstParameter, kPreTime = P::rev_pretime - kFirstParameter,
                             kPreTimeSynced = P::rev_pretimeS - kFirstParameter;
    static constexpr int32_t kPreTimeKnob = 0, kSyncButton = 9;
    // Note values of the synced pre-delay: "1/64" .. "16/1".
    static constexpr float kNoteValues = 21.f;

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 20).
    RevGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] Ties the pre-delay knob to the note value (sync not 0) or to the free time and
    // shows that parameter's value on it; with redraw it is redrawn.
    void onSyncChanged(float sync, bool redraw);
};
