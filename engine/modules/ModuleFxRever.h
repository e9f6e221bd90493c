#pragma once
// The reverb (module 19, "fx_rever"): a figure-eight plate reverberator in seven modes, run
// after the delay, or before the compressor in the modes "dmension" and "aura".
#include <cstdint>

#include "engine/fx/EffectModule.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/reverb/ComponentRever.h"

class ModuleFxRever : public EffectModule {
public:
    static constexpr int kSlots = 10;
    static constexpr int kSmoothed = 6;   // slots 3-8
    enum Slot : int {
        kMode = 0, kSync = 1, kNoteValue = 2, kPretime = 3, kDamp = 4,
        kWide = 5, kDecay = 6, kColor = 7, kWet = 8, kMute = 9,
    };

    ModuleFxRever();

    // [audio thread, between blocks] Slots 0 and 2 option indices, 1 and 9 switches, 3-8 smoothers.
    void setParameter(int slot, float value) override;
    // [preparing thread] New zeroed lines for the rate: 32 s of pre-delay, 1 s for the others
    // (allocates).
    void setSampleRate(float rate) override;
    // [audio thread] Processes the engine's output pair in place; skipped (state held) while
    // the wet amount is 0 with no route to it, or while muted.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] Silences the reverb's tail.
    virtual void clearTail() { reverb.clearTail(); }

    const ComponentRever& component() const { return reverb; }

    int32_t modeIndex = 0;
    int32_t sync = 0;
    int32_t noteValue = 7;   // "1/8"
    ParameterSmoother smoothers[kSmoothed];   // index slot - 3

private:
    ComponentRever reverb;
};
