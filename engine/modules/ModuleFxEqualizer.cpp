/*
 * Applies the equaliser's three stages to the stereo pair in place. setParameter turns slots 0 to
 * 3 into switches and gives slots 4 to 13 to smoothers as targets. Stage 1 advances the nine band
 * smoothers and stage 3 the volume's, so no smoother is advanced by two stages. Stage 2 depends on
 * switches alone.
 */
#include "engine/modules/ModuleFxEqualizer.h"

#include "engine/fx/Denormals.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/eq/EqualizerTables.h"

namespace {
// Initial values of slots 4-13, so that an engine that has not been given its parameters yet
// still sounds like the init patch.
constexpr float kInitialValues[ModuleFxEqualizer::kSmoothed] = {0.2f, 0.54f, 0.5f, 0.5f, 0.45f,
                                                                 0.5f, 0.53f, 0.4f, 0.5f, 0.5f};
}  // namespace

ModuleFxEqualizer::ModuleFxEqualizer() {
    for (int i = 0; i < kSmoothed; ++i)
        smoothers[i].jumpTo(kInitialValues[i]);
}

void ModuleFxEqualizer::create() {
    eq.context = context;
    eq.bufferMultiplier = 8;
}

void ModuleFxEqualizer::setParameter(int slot, float value) {
    // Computed for every slot but used only by the four switches: 0.5 gives 0.995 and so 0, while
    // 1.0 gives 1.
    const int32_t onOff = static_cast<int32_t>(value * 1.99f);
    switch (slot) {
    case kPower: power = onOff; break;
    case kWarm: warm = onOff; break;
    case kSoft: soft = onOff; break;
    case kBoost: boost = onOff; break;
    default:
        if (slot >= kLowFrequency && slot < kSlots)
            smoothers[slot - kLowFrequency].setTarget(value);
        break;
    }
}

void ModuleFxEqualizer::setBlockSize(int frames) {
    for (auto& s : smoothers)
        s.init(frames, context);
    eq.setBlockSize(frames);
}

const float* ModuleFxEqualizer::modulated(int slot, int frames) {
    return fx::modulatedBlock(matrix, slots.parameter(slot), smoothers[slot - kLowFrequency], frames);
}

void ModuleFxEqualizer::processStage1(int frames, float* left, float* right) {
    pending = 0;
    // With the power off the band smoothers are not advanced here, so new targets are only
    // approached once it is on again.
    if (power == 0)
        return;
    enableFlushToZero();
    for (int slot = kLowFrequency; slot <= kHighGain; ++slot)
        smoothers[slot - kLowFrequency].process(frames, sampleRate);
    const float* values[kSlots] = {};
    // The smoothers must have been processed first, because a slot without a route yields the
    // smoother's own block.
    for (int slot = kHighGain; slot >= kLowFrequency; --slot)
        values[slot] = modulated(slot, frames);
    // Slots are numbered band by band and regrouped here by quantity: the three frequencies are
    // slots 4, 7 and 10.
    const float* const frequency[3] = {values[kLowFrequency], values[kMidFrequency], values[kHighFrequency]};
    const float* const q[3] = {values[kLowQ], values[kMidQ], values[kHighQ]};
    const float* const gain[3] = {values[kLowGain], values[kMidGain], values[kHighGain]};
    eq.processBands(frames, sampleRate, frequency, q, gain, left, right);
}

void ModuleFxEqualizer::processStage2(int frames, float* left, float* right) {
    enableFlushToZero();
    eq.processTone(frames, sampleRate, warm != 0, soft != 0, left, right);
}

void ModuleFxEqualizer::processStage3(int frames, float* left, float* right) {
    enableFlushToZero();
    // Runs whatever the power switch says, so the volume still works with the bands off.
    smoothers[kVolume - kLowFrequency].process(frames, sampleRate);
    const float* volume = modulated(kVolume, frames);
    fxkernels::softClipStage(frames, volume, boost != 0 ? 2.0f : 1.0f, left, right);
}
