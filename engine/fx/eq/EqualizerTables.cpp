/*
 * Turns the equaliser's normalised knob values into Hz, Q and dB through one shared table reader,
 * without state, and defines the curve that softClip reads from the header; the frequency map
 * borrows the engine's cutoff table.
 */
#include "engine/fx/eq/EqualizerTables.h"

#include "engine/BlockKernels.h"
#include "engine/PitchTables.h"

// The spacing widens from about 0.0025 per entry at the bottom to about 0.16 at the top, so the
// middle of the knob sits near 0.29 rather than near 2.
const float kEqQTable[kEqQPoints] = {
    0.083f,  0.0855f, 0.0881f, 0.0906f, 0.0931f, 0.0956f, 0.0982f, 0.1007f, 0.1031f, 0.1056f, 0.108f,  0.1105f,
    0.1129f, 0.1154f, 0.1178f, 0.1202f, 0.1226f, 0.1251f, 0.1275f, 0.1299f, 0.1323f, 0.1348f, 0.1373f, 0.1397f,
    0.1422f, 0.1447f, 0.1472f, 0.1497f, 0.1523f, 0.1549f, 0.1575f, 0.1601f, 0.1628f, 0.1655f, 0.1683f, 0.1711f,
    0.1739f, 0.1767f, 0.1798f, 0.1829f, 0.186f,  0.189f,  0.1921f, 0.1956f, 0.1991f, 0.2026f, 0.2061f, 0.2096f,
    0.2136f, 0.2176f, 0.2217f, 0.2257f, 0.2299f, 0.2346f, 0.2394f, 0.2441f, 0.2488f, 0.2542f, 0.2598f, 0.2654f,
    0.2709f, 0.2771f, 0.2837f, 0.2903f, 0.2969f, 0.3042f, 0.312f,  0.3199f, 0.3278f, 0.3367f, 0.346f,  0.3554f,
    0.3648f, 0.3759f, 0.387f,  0.3982f, 0.4105f, 0.4237f, 0.4369f, 0.4509f, 0.4664f, 0.482f,  0.4982f, 0.5165f,
    0.5348f, 0.5542f, 0.5756f, 0.5971f, 0.6206f, 0.6456f, 0.6706f, 0.6994f, 0.7285f, 0.7596f, 0.7933f, 0.8272f,
    0.866f,  0.9047f, 0.948f,  0.9924f, 1.0407f, 1.0914f, 1.1459f, 1.2034f, 1.2652f, 1.33f,   1.4002f, 1.4728f,
    1.5526f, 1.6344f, 1.7239f, 1.8169f, 1.9153f, 2.02f,   2.128f,  2.2444f, 2.3647f, 2.4898f, 2.6221f, 2.7576f,
    2.8991f, 3.0453f, 3.1944f, 3.3499f, 3.5076f, 3.6689f, 3.8337f, 4.0f,
};

// With an even number of points no entry is 0 dB: the middle falls between -0.8596 and 0.8596,
// which cancel when interpolated, so the two halves must stay mirror images.
const float kEqGainTable[kEqGainPoints] = {
    -20.0f,   -19.3081f, -18.5276f, -17.6574f, -16.6972f, -15.6474f, -14.5094f, -13.2711f,
    -11.9499f, -10.5508f, -9.0703f,  -7.5219f,  -5.9182f,  -4.261f,   -2.5716f,  -0.8596f,
    0.8596f,  2.5716f,   4.261f,    5.9182f,   7.5219f,   9.0703f,   10.5508f,  11.9499f,
    13.2711f, 14.5094f,  15.6474f,  16.6972f,  17.6574f,  18.5276f,  19.3081f,  20.0f,
};

// Zero output sits at input 0.5: softClip gets position 9.5 there and averages -0.0714 and 0.0714.
// At 0.75 the position is 14.25, giving about 0.68.
const float kSoftClipCurve[kSoftClipPoints] = {
    -1.0f,    -0.9826f, -0.941f,  -0.8727f, -0.7758f, -0.6504f, -0.5f,   -0.3571f, -0.2143f, -0.0714f,
    0.0714f,  0.2143f,  0.3571f,  0.5f,     0.6504f,  0.7758f,  0.8727f, 0.941f,   0.9826f,  1.0f,
};

float eqFrequencyOf(float value) {
    return readWrappedTable(cutoffFrequencyTable.data(), static_cast<int>(cutoffFrequencyTable.size()), value);
}

float eqQOf(float value) { return readWrappedTable(kEqQTable, kEqQPoints, value); }

float eqGainDbOf(float value) { return readWrappedTable(kEqGainTable, kEqGainPoints, value); }
