/*
 * Runs one equaliser band over a stereo block, passing each sample's knob values through a cached
 * design step before filtering both channels with the resulting coefficients.
 */
#include "engine/fx/eq/ModulatedBiquad.h"

#include "engine/fx/eq/EqualizerTables.h"

void ModulatedBiquad::designFromValues(float rate, int32_t type, float frequencyValue, float qValue, float gainValue) {
    // The stored values start at -1, so a first call with a positive rate gets past this test and
    // designs.
    if (rate == lastRate && type == lastType && frequencyValue == lastFrequency && qValue == lastQ &&
        gainValue == lastGain)
        return;
    lastRate = rate;
    lastType = type;
    lastFrequency = frequencyValue;
    lastQ = qValue;
    lastGain = gainValue;
    // Relies on the gain types being consecutive in Biquad's numbering.
    const bool hasGain = type >= Biquad::PeakingEq && type <= Biquad::HighShelf;
    biquad.design(rate, type, eqFrequencyOf(frequencyValue), eqQOf(qValue), hasGain ? eqGainDbOf(gainValue) : 0.0f, 0);
}

void ModulatedBiquad::processModulated(int n, float rate, int32_t type, const float* frequency, const float* q,
                                       const float* gain, float* left, float* right) {
    for (int i = 0; i < n; ++i) {
        designFromValues(rate, type, frequency[i], q[i], gain[i]);
        left[i] = float(biquad.step(biquad.left, left[i]));
        right[i] = float(biquad.step(biquad.right, right[i]));
    }
}
