#include "engine/fx/eq/ModulatedBiquad.h"

#include "engine/fx/eq/EqualizerTables.h"

void ModulatedBiquad::designFromValues(float rate, int32_t type, float frequencyValue, float qValue, float gainValue) {
    if (rate == lastRate && type == lastType && frequencyValue == lastFrequency && qValue == lastQ &&
        gainValue == lastGain)
        return;
    lastRate = rate;
    lastType = type;
    lastFrequency = frequencyValue;
    lastQ = qValue;
    lastGain = gainValue;
    const bool hasGain = type >= Biquad::PeakingEq && type <= Biquad::HighShelf;
    biquad.design(rate, type, eqFrequencyOf(frequencyValue), eqQOf(qValue), hasGain ? eqGainDbOf(gainValue) : 0.0f, 0);
}

void ModulatedBiquad::processModulated(int n, float rate, int32_t type, const float* frequency, const float* q,
                                       const float* gain, float* left, float* right) {
    float* sl = biquad.left;
    float* sr = biquad.right;
    float lx1 = sl[0], lx2 = sl[1], ly1 = sl[2], ly2 = sl[3];
    float rx1 = sr[0], rx2 = sr[1], ry1 = sr[2], ry2 = sr[3];
    for (int i = 0; i < n; ++i) {
        designFromValues(rate, type, frequency[i], q[i], gain[i]);
        const float c0 = biquad.c0, c1 = biquad.c1, c2 = biquad.c2, c3 = biquad.c3, c4 = biquad.c4;
        const float xl = left[i];
        const float yl = c0 * xl + c1 * lx1 + c2 * lx2 - c3 * ly1 - c4 * ly2;
        lx2 = lx1, lx1 = xl, ly2 = ly1, ly1 = yl;
        left[i] = yl;
        const float xr = right[i];
        const float yr = c0 * xr + c1 * rx1 + c2 * rx2 - c3 * ry1 - c4 * ry2;
        rx2 = rx1, rx1 = xr, ry2 = ry1, ry1 = yr;
        right[i] = yr;
    }
    sl[0] = lx1, sl[1] = lx2, sl[2] = ly1, sl[3] = ly2;
    sr[0] = rx1, sr[1] = rx2, sr[2] = ry1, sr[3] = ry2;
}
