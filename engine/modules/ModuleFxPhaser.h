#pragma once
// The phaser (module 16, "fx_phaser"): six allpass-chain phaser modes and three vowel modes on
// the engine's output pair, at the head of the effect chain.
#include "engine/fx/EffectModule.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/phaser/ComponentPhaser.h"

class ModuleFxPhaser : public EffectModule {
public:
    static constexpr int kSlots = 8;
    enum Slot { kMode = 0, kFreq, kFeedback, kSpread, kRate, kDepth, kWet, kMute };

    // [main thread] Smoothers at the parameters' initial values.
    ModuleFxPhaser();
    // [main thread] Binds the component to the engine context (block buffers of 8 x block size).
    void create() override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] The phaser has no delay lines: allpass and feedback states carry on.
    void clearTail() { phaser.component.clearDelayLines(); }

    int mode = 3;  // "4_stages"
    ParameterSmoother smoothers[kSlots];  // slots 1-6 are used
    ComponentPhaser phaser;
};
