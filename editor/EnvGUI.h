#pragma once
// The panel of one envelope (sections 9, 10, 14 and 15; first parameters 113, 129, 145 and 161):
// six segment sliders, four curve shapes stepped by clicking their pictures, and two modulation
// targets with an amount and a velocity amount each.
#include <cstdint>

#include "core/ParameterIndexes.h"
#include "editor/Section.h"

class EnvGUI : public Section {
public:
    static constexpr int32_t kParameterCount = P::env1_last - P::env1_first + 1;
    enum Offset {
        kAttack = P::env1_att - P::env1_first,
        kDecay = P::env1_dec - P::env1_first,
        kSustain = P::env1_sus - P::env1_first,
        kSlopeTime = P::env1_slt - P::env1_first,
        kSlopeLevel = P::env1_sll - P::env1_first,
        kRelease = P::env1_rel - P::env1_first,
        kAttackCurve = P::env1_att_crv - P::env1_first,
        kDecayCurve = P::env1_dec_crv - P::env1_first,
        kSlopeCurve = P::env1_slp_crv - P::env1_first,
        kReleaseCurve = P::env1_rel_crv - P::env1_first,
        kTarget1 = P::env1_target1 - P::env1_first,
        kAmount1 = P::env1_amt1 - P::env1_first,
        kVelocity1 = P::env1_vel1 - P::env1_first,
        kTarget2 = P::env1_target2 - P::env1_first,
        kAmount2 = P::env1_amt2 - P::env1_first,
        kVelocity2 = P::env1_vel2 - P::env1_first,
    };
    enum Tag {
        kAmount1Knob = 0, kVelocity1Knob, kAmount2Knob, kVelocity2Knob, kFirstSlider = 4, kTarget1Menu = 10,
        kTarget2Menu = 11, kTarget1Display = 12, kTarget2Display = 13, kFirstCurveButton = 14, kFirstCurvePicture = 18
    };
    static constexpr int32_t kCurves = 4;
    static constexpr int32_t kCurveShapes = 3;

    // [GUI thread] Built by the layout factory.
    EnvGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;

    int32_t getCurveCounter(int32_t curve) const { return curve >= 0 && curve < kCurves ? curveCounters[curve] : 0; }

private:
    int32_t curveCounters[kCurves] = {};
    ValueMap idToPosition;   // filled by the first target menu
    ValueMap positionToId;   // its inverse
};
