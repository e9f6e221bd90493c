#pragma once
// The resonant filter of the Noise mode: a Chamberlin state-variable filter run four times per
// sample, low-pass or high-pass, with its cutoff from control A (key tracking off) or from the
// played note an octave down (key tracking on), its resonance from control B.
#include <cstdint>

class NoiseFilter {
public:
    struct Channel {
        float low = 0.0f, band = 0.0f, high = 0.0f;
    };

    struct Inputs {
        int sampleRate = 44100;              // Hz
        const float* inLeft = nullptr;
        const float* inRight = nullptr;
        float* outLeft = nullptr;
        float* outRight = nullptr;
        float* cutScratch = nullptr;         // frames rounded up to four, "osc calc cut"
        float* resScratch = nullptr;         // "osc calc res"
        const float* cutoffSource = nullptr;  // control A, or the pitch (note / 127) when tracking
        const float* controlB = nullptr;      // resonance
        const float* wavetableMix = nullptr;  // the tone removes the resonance as it rises
        bool keyTracking = false;
        bool highPass = false;                // with key tracking only
        float pitchOffset = 0.0f;             // semitones, with key tracking only
        const int32_t* retrig = nullptr;      // clears the filter on a note start when given
    };

    // [audio thread] Filters frames samples from the inputs into the outputs.
    void process(int frames, const Inputs& in);

    Channel left, right;
};
