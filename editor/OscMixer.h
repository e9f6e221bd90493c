#pragma once
// The oscillator levels (section 2, parameters 21 to 24) with an activity light each, and the four
// oscillator switches (parameters 438 to 441).
#include <cstdint>

#include "editor/Section.h"

class OscMixer : public Section {
public:
    static constexpr int32_t kFirstLevel = P::mix_osc1;
    static constexpr int32_t kFirstSwitch = P::osc1_mute;
    // Tags: knobs 0 to 3, switches 4 to 7, lights 8 to 11.
    static constexpr int32_t kFirstSwitchTag = 4;
    static constexpr int32_t kFirstLightTag = 8;

    // [GUI thread] Built by the editor as section 2.
    OscMixer(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] Knob k (0 to 3) takes value; its light shows off (0), barely on (<= 0.03) or on.
    void setLevelLight(int32_t knob, float value);
};
