#pragma once
// The shaper's DSP: band limit, optional eight-times oversampling, thirteen transfer curves,
// bit and sample-rate reduction, and the dry/wet mix.
#include <cstdint>

#include "engine/fx/Biquad.h"
#include "engine/fx/Component.h"
#include "engine/fx/StateVariableFilter.h"

class ShaperComponent {
public:
    static constexpr int kOversampling = 8;
    enum Mode {
        kSoft = 0, kWarm, kHard, kClip, kTube1, kTube2, kTube3, kFoldTriangle, kFoldSine, kFilterDecimate,
        kDecimate, kMode11, kMode12, kMode13, kMode14
    };

    // [main thread] Registers the block buffers and builds the process-wide curves.
    ShaperComponent();
    ShaperComponent(const ShaperComponent&) = delete;
    ShaperComponent& operator=(const ShaperComponent&) = delete;

    // Per-sample parameter blocks (0..1) at the base rate.
    struct Blocks {
        const float* drive;
        const float* bit;
        const float* sampleRate;
        const float* hicut;
        const float* lowcut;
        const float* wet;
    };

    // [audio thread] Processes n frames of the pair in place at `rate` Hz. Buffers must hold
    // 8 x n floats (multiplier 8).
    void process(int n, float rate, int mode, int band, int hq, float* left, float* right, const Blocks& b);

    Component component;
    float* yLeft = nullptr;
    float* yRight = nullptr;
    float* scratchLeft = nullptr;   // the oversampled processed pair
    float* scratchRight = nullptr;
    float* residualLeft = nullptr;
    float* residualRight = nullptr;
    float* driveCurve = nullptr;
    float* levels = nullptr;        // decimator: quantisation levels per frame
    float* hold = nullptr;          // decimator: hold length per frame
    float* driveUp = nullptr;
    float* bitUp = nullptr;
    float* srUp = nullptr;
    float* coefficients = nullptr;
    float* lowCutCoefficients = nullptr;

    StateVariableFilter highCut;  // A: low-pass
    StateVariableFilter lowCut;   // B: high-pass
    struct Decimator {
        int32_t counter = 0;
        float heldLeft = 0.0f, heldRight = 0.0f;
    } decimator;
    Biquad antiImaging;
    Biquad peaking;

private:
    void bandLimit(int n, float rate, const float* inL, const float* inR, float* outL, float* outR, const Blocks& b);
    void shape(int N, int mode, float* yl, float* yr, const float* drive);
    // N frames at F times the rate; bit and sr hold the base rate's N / F frames.
    void decimate(int N, int F, float rate, float* yl, float* yr, const float* bit, const float* sr);
    // out = the 32-point table read at in's n frames, each held for F frames (temp: n frames).
    void heldLookup(int n, int F, const float* in, const float* table, float* temp, float* out);
    // The oversampled decimator of the filter/decimator modes; result in the first n values of
    // the returned pair.
    void decimateOversampled(int n, float rate, float*& yl, float*& yr, const Blocks& b);
    void runBiquad(float rate, int N, float* yl, float* yr, bool antiImage);
    // The oversampled path's start in one pass: the pair (n frames) held for kOversampling frames
    // each and run through the anti-imaging low-pass into outL / outR; with residual buffers given,
    // also the dry pair held, less the filtered pair, into them; the drive held into driveUp.
    void antiImageHeld(float rate, int n, const float* inL, const float* inR, const float* dryL, const float* dryR,
                       const float* drive, float* outL, float* outR, float* residualL, float* residualR);
};
