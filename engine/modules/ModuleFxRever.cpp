#include "engine/modules/ModuleFxRever.h"

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/fx/Denormals.h"

namespace {
// Initial values of slots 3-8 (pretime, damp, wide, decay, color, wet).
constexpr float kInitialValues[ModuleFxRever::kSmoothed] = {0.0f, 0.15f, 1.0f, 0.635742f, 0.65f, 0.0f};
constexpr int kMonoVoice = 16;
}  // namespace

ModuleFxRever::ModuleFxRever() {
    for (int i = 0; i < kSmoothed; ++i)
        smoothers[i].jumpTo(kInitialValues[i]);
}

void ModuleFxRever::create() { reverb.context = context; }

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
    reverb.resize(rate);
}

void ModuleFxRever::setBlockSize(int frames) {
    for (auto& s : smoothers)
        s.init(frames, context);
    reverb.setBlockSize(frames);
}

void ModuleFxRever::processStereo(int frames, float* left, float* right) {
    pending = 0;
    const int wetParameter = slots.parameter(kWet);
    const bool routed = matrix != nullptr && matrix->hasActiveRoutes(wetParameter);
    if ((smoothers[kWet - kPretime].target() == 0.0f && !routed) || mute != 0)
        return;
    enableFlushToZero();
    for (auto& s : smoothers)
        s.process(frames, sampleRate);
    const float* values[kSlots] = {};
    for (int slot = kWet; slot >= kPretime; --slot) {
        const float* base = smoothers[slot - kPretime].buffer();
        values[slot] = matrix ? matrix->evaluateBlock(slots.parameter(slot), base, frames, kMonoVoice) : base;
    }
    const ReverbControls controls{values[kPretime], values[kDamp], values[kWide],
                                  values[kDecay],   values[kColor], values[kWet]};
    // Out-of-range option indices are held to the ends of their lists.
    const int mode = modeIndex < 0 ? 0 : (modeIndex >= kReverbModes ? kReverbModes - 1 : modeIndex);
    reverb.process(frames, sampleRate, context ? context->tempo : 120.0f, mode, sync != 0, noteValue, controls, left,
                   right);
}
