#include "engine/modules/ModuleFxRever.h"

#include "engine/EngineContext.h"

namespace {
// Initial values of slots 3-8 (pretime, damp, wide, decay, color, wet).
constexpr float kInitialValues[ModuleFxRever::kSmoothed] = {0.0f, 0.15f, 1.0f, 0.635742f, 0.65f, 0.0f};
// The continuous slots, in the order their modulated blocks are fetched.
const int kFetchOrder[ModuleFxRever::kSmoothed] = {ModuleFxRever::kWet,  ModuleFxRever::kColor,
                                                   ModuleFxRever::kDecay, ModuleFxRever::kWide,
                                                   ModuleFxRever::kDamp, ModuleFxRever::kPretime};
}  // namespace

ModuleFxRever::ModuleFxRever()
    : EffectModule(kSlots, reverb, {smoothers, kPretime, kFetchOrder, kSmoothed, kWet}) {
    for (int i = 0; i < kSmoothed; ++i)
        smoothers[i].jumpTo(kInitialValues[i]);
}

void ModuleFxRever::setParameter(int slot, float value) {
    switch (slot) {
    case kMode: modeIndex = static_cast<int32_t>(value * 999.99f); break;
    case kNoteValue: noteValue = static_cast<int32_t>(value * 999.99f); break;
    case kSync: sync = static_cast<int32_t>(value * 1.99f); break;
    case kMute: mute = static_cast<int32_t>(value * 1.99f); break;
    default:
        if (slot >= kPretime && slot <= kWet)
            smoothers[slot - kPretime].setTarget(value);
        break;
    }
}

void ModuleFxRever::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    reverb.resize(rate);   // also restarts the write positions
}

void ModuleFxRever::processStereo(int frames, float* left, float* right) {
    const float* values[kSlots] = {};
    if (!beginBlock(frames, values)) return;
    const ReverbControls controls{values[kPretime], values[kDamp], values[kWide],
                                  values[kDecay],   values[kColor], values[kWet]};
    // Out-of-range option indices are held to the ends of their lists.
    const int mode = modeIndex < 0 ? 0 : (modeIndex >= kReverbModes ? kReverbModes - 1 : modeIndex);
    reverb.process(frames, sampleRate, context ? context->tempo : 120.0f, mode, sync != 0, noteValue, controls, left,
                   right);
}
