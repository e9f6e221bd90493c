/*
 * Holds the fixed curves the LFOs read for rate, sync length and fade-in, and turns a rate setting
 * into Hz. Both functions bring their input into the table's range first and share no state, so
 * they depend on nothing but their arguments.
 */
#include "engine/lfo/LfoTables.h"

#include <algorithm>

#include "engine/BlockKernels.h"

const std::array<float, 12> lfoRateTable = {
    0.0f, 0.06f, 0.17f, 0.33f, 0.83f, 1.25f, 2.0f, 2.9f, 5.0f, 10.0f, 30.0f, 100.0f,
};

const std::array<float, 21> lfoSyncTable = {
    3840.0f,   // 16/1
    1920.0f,   // 8/1
    960.0f,    // 4/1
    480.0f,    // 2/1
    240.0f,    // 1/1
    180.0f,    // 3/4
    160.0f,    // 2/3
    120.0f,    // 1/2
    90.0f,     // 3/8
    80.0f,     // 1/3
    60.0f,     // 1/4
    45.0f,     // 3/16
    40.0f,     // 1/6
    30.0f,     // 1/8
    22.5f,     // 3/32
    20.0f,     // 1/12
    15.0f,     // 1/16
    11.25f,    // 3/64
    10.0f,     // 1/24
    7.5f,      // 1/32
    3.75f,     // 1/64
};

const std::array<float, 32> lfoFadeTimeTable = {
    0.0f,     0.0275f,  0.0555f,  0.0868f,  0.1196f,  0.1557f,  0.1954f,  0.2374f,
    0.2865f,  0.3394f,  0.3973f,  0.4653f,  0.5407f,  0.6254f,  0.7213f,  0.8332f,
    0.9628f,  1.1131f,  1.2887f,  1.4954f,  1.7437f,  2.046f,   2.4115f,  2.8684f,
    3.4409f,  4.1841f,  5.171f,   6.4866f,  8.2486f,  10.5059f, 13.1646f, 16.0f,
};

const std::array<float, 32> lfoFadeCurve = {
    0.0f,    0.0155f, 0.032f,  0.0494f, 0.0677f, 0.087f,  0.1071f, 0.1282f,
    0.1502f, 0.1731f, 0.1969f, 0.2216f, 0.2474f, 0.2742f, 0.3019f, 0.3306f,
    0.3604f, 0.3912f, 0.4232f, 0.4565f, 0.4909f, 0.5267f, 0.564f,  0.6028f,
    0.6432f, 0.6857f, 0.7301f, 0.7771f, 0.8269f, 0.8799f, 0.9372f, 1.0f,
};

float lfoFreeRateHz(float r) {
    // Written as a negated test so that a NaN, which fails every comparison, also becomes 0.
    if (!(r > 0.0f))
        r = 0.0f;
    if (r > 1.0f)
        r = 1.0f;
    // r = 0 reads the first entry, 0 Hz, so the LFO stands still; r = 1 reads the last, 100 Hz.
    return readWrappedTable(lfoRateTable.data(), static_cast<int>(lfoRateTable.size()), r);
}

float lfoSyncRateHz(int division, float tempo) {
    const int last = static_cast<int>(lfoSyncTable.size()) - 1;
    division = std::clamp(division, 0, last);
    // At 120 beats per minute, division 10 (1/4) gives 120 / 60 = 2 Hz.
    return tempo / lfoSyncTable[static_cast<size_t>(division)];
}
