#pragma once
// The three-band compressor behind "x-comp": a crossover at 88.3 Hz and 2500 Hz, an upward and
// a downward stage per band with fixed thresholds, gains and times, and the bands summed with
// an output level that follows the amount.
#include "engine/fx/Biquad.h"
#include "engine/fx/Component.h"
#include "engine/fx/compressor/CompressorBandStage.h"

class CompressorComponent : public Component {
public:
    static constexpr int kBands = 3;       // low, mid, high
    static constexpr int kStages = 6;      // per band: upward, then downward
    static constexpr float kLowCrossover = 88.3f;    // Hz
    static constexpr float kHighCrossover = 2500.0f; // Hz
    // The 32-point amount curve and the six stages, one row a line.
    static const float kAmountCurve[32];
    static const CompressorStageSettings kStageSettings[kStages];

    // [main thread] Registers the seven block buffers (amount curve and the three band pairs).
    CompressorComponent();

    // [audio thread] Processes the pair in place; amount holds n normalised amounts (0..1).
    // rateRatio is 44100 / rate: the downward detector's averaging is written for 44100 Hz.
    void process(int n, float rate, float rateRatio, float* left, float* right, const float* amount);

    // Crossover sections: low-pass x2 (low band), high-pass x2 (high band), high-pass x2 then
    // low-pass x2 (mid band).
    Biquad lowPass[2], highPass[2], midHighPass[2], midLowPass[2];
    CompressorBandStage stages[kStages];

private:
    // The six stages over the bands and the bands' sum with the output level, into left / right.
    void runStages(int n, float detectorCoefficient, float* left, float* right);

    float* curve = nullptr;
    float* lowLeft = nullptr;
    float* lowRight = nullptr;
    float* midLeft = nullptr;
    float* midRight = nullptr;
    float* highLeft = nullptr;
    float* highRight = nullptr;
};
