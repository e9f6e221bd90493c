/*
 * Runs the chorus on the stereo pair with parameters that glide. setParameter stores mode and mute
 * as whole numbers and hands the continuous slots to smoothers as targets. processStereo then has
 * beginBlock fill a value block for the smoothed slots and passes these to the chorus.
 */
#include "engine/modules/ModuleFxChorus.h"

#include "engine/BlockKernels.h"

namespace {
const float kDelayCurve[32] = {0, 0.0028f, 0.0067f, 0.0119f, 0.0184f, 0.0264f, 0.0361f, 0.0476f, 0.0611f, 0.0766f,
    0.0944f, 0.1146f, 0.1377f, 0.1632f, 0.1918f, 0.2234f, 0.2578f, 0.2954f, 0.3357f, 0.3787f, 0.4242f, 0.4719f,
    0.5213f, 0.5724f, 0.6245f, 0.6776f, 0.7312f, 0.7851f, 0.8391f, 0.893f, 0.9467f, 1};
// The continuous slots, in the order their modulated blocks are fetched.
const int kSmoothed[8] = {ModuleFxChorus::kWet,   ModuleFxChorus::kLowcut, ModuleFxChorus::kHicut,
                          ModuleFxChorus::kWide,  ModuleFxChorus::kDepth,  ModuleFxChorus::kRate,
                          ModuleFxChorus::kFeedback, ModuleFxChorus::kDelay};
}  // namespace

ModuleFxChorus::ModuleFxChorus() : EffectModule(kSlots, chorus.component, {smoothers, 0, kSmoothed, 8, kWet}) {
    const float initial[kSlots] = {0, readCurve32(kDelayCurve, 0.5f), 0.4f, 0.5f, 0.5f, 1.0f, 1.0f, 0.35f, 0.0f, 0};
    // Covers slots 1 to 8; the zeros for mode and mute merely keep the array indexed by slot.
    for (int s = kDelay; s <= kWet; ++s) smoothers[s].jumpTo(initial[s]);
}

void ModuleFxChorus::setParameter(int slot, float v) {
    switch (slot) {
    case kMode: mode = int(v * 999.99f); break;
    case kMute: mute = int(v * 1.99f); break;
    // The delay goes through the same curve as its initial value, so the smoother glides between
    // curve values, not raw parameter values.
    case kDelay: smoothers[kDelay].setTarget(readCurve32(kDelayCurve, v)); break;
    default:
        if (slot > kDelay && slot <= kWet) smoothers[slot].setTarget(v);
        break;
    }
}

void ModuleFxChorus::processStereo(int n, float* left, float* right) {
    const float* block[kSlots] = {};
    if (!beginBlock(n, block)) return;
    const ComponentChorus::Blocks b{block[kDelay], block[kFeedback], block[kRate], block[kDepth],
                                    block[kWide],  block[kHicut],    block[kLowcut], block[kWet]};
    chorus.process(n, sampleRate, mode, left, right, b);
}
