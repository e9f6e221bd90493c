#pragma once
// The mixer (module 13, "mix"): per voice, the four oscillators onto the inputs of filter 1
// and filter 2, with smoothed and modulatable level, pan and filter send, and a mute switch.
#include <cstdint>

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"
#include "engine/mix/VoiceMixer.h"

struct MixerParams {
    int32_t parameters[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    ParameterSmoother pan[4];
    ParameterSmoother level[4];
    ParameterSmoother send[4];
    int32_t enabled[4] = {1, 1, 1, 1};     // 0 while muted
    int32_t levelState[4] = {0, 0, 0, 0};  // 0 level 0, 1 gliding to 0 (below 0.03), 2 on
    // Whether this block's pan and send smoother buffers hold one value throughout: worked out
    // once a block for all voices.
    bool panSettled[4] = {}, sendSettled[4] = {};
};

// [audio thread] Whether the n values are all equal to the first (false with a NaN).
bool isConstantBlock(const float* x, int n);

class ModuleMixer : public ModulePoly {
public:
    static constexpr int kSlots = 16;
    // A level below this glides the oscillator to silence; above it the gain is level - 0.03.
    static constexpr float kLevelFloor = 0.03f;

    ~ModuleMixer() override;
    // [main thread]
    void create() override;
    void registerParameter(int slot, int parameter) override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoother and bus buffers for the block size (allocates).
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    // [audio thread] The voices' bus 1 (bus 0) or bus 2 (bus 1) pairs.
    BufferPair* getBusOutputs(int bus) override { return bus == 0 ? bus1 : bus2; }
    // [audio thread] Mixes the block; oscillators[k] are osc k+1's 17 (left, right) pairs.
    void process(int n, BufferPair* const oscillators[4]);
    // [audio thread] Oscillator k (0-3) has a level and is not muted: only then is it rendered.
    bool isOscillatorAudible(int k) const;
    int registeredParameter(int slot) const { return slot >= 0 && slot < kSlots ? params.parameters[slot] : -1; }

    MixerParams params;

private:
    VoiceMixer* voices[kVoices] = {};
    BufferPair bus1[kVoices];
    BufferPair bus2[kVoices];
};
