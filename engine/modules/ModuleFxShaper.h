#pragma once
// The shaper (module 15, "fx_shaper"): distortion, folding and decimation of the engine's
// output pair, first or second in the effect chain.
#include "engine/fx/EffectModule.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/shaper/ShaperComponent.h"

class ModuleFxShaper : public EffectModule {
public:
    static constexpr int kSlots = 10;
    enum Slot { kMode = 0, kBand, kHighQuality, kDrive, kBit, kSampleRate, kHicut, kLowcut, kWet, kMute };

    // [main thread] Smoothers at the parameters' initial values.
    ModuleFxShaper();
    // [main thread] Binds the component to the engine context (block buffers of 8 x block size).
    void create() override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;

    int mode = 0;          // "soft"
    int band = 0;
    int highQuality = 0;
    ParameterSmoother smoothers[kSlots];  // slots 3-8 are used
    ShaperComponent shaper;
};
