#pragma once
// The phaser's DSP state: one LFO, a feedback chain of up to 12 first-order allpass passes per
// side (phaser modes), and four formant allpass chains per side (vowel modes).
#include "engine/fx/Component.h"

class ComponentPhaser {
public:
    static constexpr int kMaxPasses = 12;
    static constexpr int kPhaserModes = 6;  // "1_stage" .. "6_stages": 2 x (mode + 1) passes
    static constexpr int kFormants = 4;

    // [main thread] Registers the block buffers.
    ComponentPhaser();
    ComponentPhaser(const ComponentPhaser&) = delete;
    ComponentPhaser& operator=(const ComponentPhaser&) = delete;

    // Per-sample parameter blocks (0..1).
    struct Blocks {
        const float* freq;
        const float* feedback;
        const float* spread;
        const float* rate;
        const float* depth;
        const float* wet;
    };

    // [audio thread] Processes n frames of the pair in place at rate fs (Hz); mode 0-8.
    void process(int n, float fs, int mode, float* left, float* right, const Blocks& b);

    // The sweep shape: 0 at phase 0, 1 at 0.5.
    static float shape(float phase);
    // Allpass coefficient of a frequency in Hz.
    static float coefficient(float hz, float fs) {
        const float w = hz / fs;
        return (1.0f - w) / (1.0f + w);
    }
    // Frequency in Hz of formant k (0-3) of a vowel mode (6-8) at sweep position 0..1.
    static float formantHz(int k, int mode, float position);
    // [audio thread] The phaser modes' allpass chains over coefficient blocks positionLeft/Right.
    template <int Passes>
    void runChains(int n, const float* left, const float* right, const float* feedback);

    Component component;
    float* positionLeft = nullptr;
    float* positionRight = nullptr;   // or the right formant frequency
    float* formantFrequency = nullptr;
    float* wetLeft = nullptr;
    float* wetRight = nullptr;
    float* rateScratch = nullptr;

    float phase = 0.0f;
    float chainOutput[2] = {};            // phaser modes: last output per side, fed back
    float passState[2][kMaxPasses] = {};  // phaser modes: allpass states per side
    struct Formant {
        float feedback = 0.0f, a = 0.0f, b = 0.0f;
    } formants[kFormants][2];

private:
    void phaserModes(int n, float fs, int passes, const float* left, const float* right, const Blocks& b);
    void vowelModes(int n, float fs, int mode, const float* left, const float* right, const Blocks& b);
};
