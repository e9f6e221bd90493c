#pragma once
// The panel of one envelope (sections 9, 10, 14 and 15; first parameters 113, 129, 145 and 161):
// six segment sliders, four curve shapes stepped by clicking their pictures, and two modulation
// targets with an amount and a velocity amount each.
#include <cstdint>

#include "editor/Section.h"

class EnvGUI : public Section {
public:
    static constexpr int32_t kParameterCount = 16;
    enum Offset {
        kAttack = 0, kDecay, kSustain, kSlopeTime, kSlopeLevel, kRelease, kAttackCurve, kDecayCurve, kSlopeCurve,
        kReleaseCurve, kTarget1, kAmount1, kVelocity1, kTarget2, kAmount2, kVelocity2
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
