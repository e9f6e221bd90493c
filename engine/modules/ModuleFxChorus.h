#pragma once
// The chorus (module 17, "fx_chorus"): six multi-voice chorus modes and the "J8" ensemble on
// the engine's output pair, third in the effect chain.
#include "engine/fx/EffectModule.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/chorus/ComponentChorus.h"

class ModuleFxChorus : public EffectModule {
public:
    static constexpr int kSlots = 10;
    enum Slot { kMode = 0, kDelay, kFeedback, kRate, kDepth, kWide, kHicut, kLowcut, kWet, kMute };

    // [main thread] Smoothers at the parameters' initial values.
    ModuleFxChorus();
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] Empties the delay lines and the filter states that would feed
    // them a decaying remainder; phases and smoothers stay.
    void clearTail() { chorus.clearTail(); }

    int mode = 6;  // "J8"
    ParameterSmoother smoothers[kSlots];  // slots 1-8 are used
    ComponentChorus chorus;
};
