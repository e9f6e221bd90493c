#pragma once
// The equaliser (module 21, "fx_equalizer"): three stages the engine calls at three points of
// the effect chain. Stage 1 is the switchable three-band equaliser (low shelf, peak, high
// shelf), stage 2 the fixed "warm" and "soft" tone treatments, stage 3 the master volume into a
// soft-clipping curve and the fixed 6 dB "boost". Unlike the other effects it has no skip test.
#include <cstdint>

#include "engine/Module.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/eq/EqualizerComponent.h"

class ModuleFxEqualizer : public Module {
public:
    static constexpr int kSlots = 14;
    static constexpr int kSmoothed = 10;   // slots 4-13
    enum Slot : int {
        kPower = 0, kWarm = 1, kSoft = 2, kBoost = 3,
        kLowFrequency = 4, kLowQ = 5, kLowGain = 6,
        kMidFrequency = 7, kMidQ = 8, kMidGain = 9,
        kHighFrequency = 10, kHighQ = 11, kHighGain = 12,
        kVolume = 13,
    };

    ModuleFxEqualizer();

    // [main thread]
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks] Slots 0-3 switches, 4-13 smoother targets.
    void setParameter(int slot, float value) override;
    // [preparing thread] The ten smoother blocks (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] The equaliser works through its three stages only.
    void processStereo(int frames, float* left, float* right) override { pending = 0; }
    // [audio thread] Right after the chorus: the three bands while eq_power is on.
    virtual void processStage1(int frames, float* left, float* right);
    // [audio thread] Right after the compressor: warm and soft, whatever eq_power says.
    virtual void processStage2(int frames, float* left, float* right);
    // [audio thread] Last in the chain: volume, soft clip, boost.
    virtual void processStage3(int frames, float* left, float* right);

    int registeredParameter(int slot) const { return slots.parameter(slot); }
    const EqualizerComponent& component() const { return eq; }

    int32_t power = 0, warm = 1, soft = 0, boost = 1;
    ParameterSmoother smoothers[kSmoothed];   // index slot - 4

private:
    // The modulated block of a smoothed slot (the smoother's block when nothing routes to it).
    const float* modulated(int slot, int frames);

    SlotTable slots{kSlots};
    EqualizerComponent eq;
};
