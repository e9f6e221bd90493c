/*
 * Turns knob positions into LFO rates, cutoffs and filter coefficients, and picks the parameter
 * block an effect runs with or whether it runs at all. The functions keep no state of their own.
 * The state-variable table is written for 44100 Hz, so its two users here rescale by 44100 /
 * sampleRate against one shared limit: svfCoefficient caps the value, maxStableSvfCutoff finds the
 * position where that cap sets in.
 */
#include "engine/fx/chorus/EffectSupport.h"

#include "engine/BlockOperations.h"
#include "engine/ModuleMatrix.h"
#include "engine/ParameterSmoother.h"
#include "engine/PitchTables.h"
#include "engine/fx/StateVariableFilter.h"

namespace fx {

const float kLfoRateTable[12] = {0.0f, 0.06f, 0.17f, 0.33f, 0.83f, 1.25f, 2.0f, 2.9f, 5.0f, 10.0f, 30.0f, 100.0f};

// A wet target of zero is not enough while the matrix has active routes to it, since modulation
// could still raise it.
bool skipsBlock(const ParameterSmoother& wet, const ModuleMatrix* matrix, int wetParameter, int mute) {
    if (mute == 1) return true;
    return wet.target() == 0.0f && (matrix == nullptr || !matrix->hasActiveRoutes(wetParameter));
}

const float* modulatedBlock(ModuleMatrix* matrix, int parameter, const ParameterSmoother& smoother, int n) {
    const float* base = smoother.buffer();
    return matrix != nullptr ? matrix->evaluateBlock(parameter, base, n, 16) : base;
}

float lfoRateHz(float rate) { return readWrappedTable(kLfoRateTable, 12, rate); }

float raisedCosine(float phase) { return readWrappedTable(raisedCosineTable.data(), 256, phase); }

float cutoffHz(float position) { return readWrappedTable(cutoffFrequencyTable.data(), 120, position); }

// Frequencies above half the rate count as half: 30000 Hz at 44100 Hz gives 0.68, held to 0.5.
float onePoleCoefficient(float frequencyHz, float sampleRate) {
    float f = frequencyHz / sampleRate;
    if (f > 0.5f) f = 0.5f;
    if (f < 0.0f) f = 0.0f;
    return halfSine(f);
}

float maxStableSvfCutoff(float sampleRate) {
    const float scale = sampleRate == 44100.0f ? 1.0f : 44100.0f / sampleRate;
    const float* t = StateVariableFilter::kCutoffTable;
    const int last = StateVariableFilter::kCutoffPoints - 1;
    if (t[last] * scale <= kMaxStableSvfCoefficient) return 1.0f;
    for (int i = 1; i <= last; ++i) {
        if (t[i] * scale > kMaxStableSvfCoefficient) {
            // The limit lies between points i - 1 and i: interpolate the position there.
            const float below = t[i - 1] * scale;
            const float frac = (kMaxStableSvfCoefficient - below) / (t[i] * scale - below);
            // Back to a 0..1 position: a crossing halfway between points 100 and 101 gives 100.5 /
            // 119, about 0.845.
            return (static_cast<float>(i - 1) + frac) / static_cast<float>(last);
        }
    }
    return 0.0f;
}

float svfCoefficient(float cutoff, float sampleRate) {
    float g = readWrappedTable(StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints,
                               cutoff < 0.0f ? 0.0f : (cutoff > 1.0f ? 1.0f : cutoff));
    // At 22050 Hz the value doubles, so the cap must come after this step.
    if (sampleRate != 44100.0f) g *= 44100.0f / sampleRate;
    return g > kMaxStableSvfCoefficient ? kMaxStableSvfCoefficient : g;
}

}  // namespace fx
