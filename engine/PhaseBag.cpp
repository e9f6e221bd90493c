/*
 * Refills a working copy from the two pools in turn, then hands out its entries at pseudo-random
 * positions until none remain.
 */
#include "engine/PhaseBag.h"

#include <cmath>

PhaseBag::PhaseBag(const float* poolA, const float* poolB, int n) {
    count = n < 0 ? 0 : (n > kMaxCount ? kMaxCount : n);
    for (int i = 0; i < count; ++i) {
        pools[0][i] = poolA[i];
        pools[1][i] = poolB[i];
    }
}

float PhaseBag::draw() {
    if (count == 0)
        return 0.0f;
    if (remaining == 0) {
        const float* source = usePoolA ? pools[0] : pools[1];
        for (int i = 0; i < count; ++i)
            working[i] = source[i];
        usePoolA = !usePoolA;
        remaining = count;
    }
    const uint32_t a = x2;
    x1 = a ^ x1;
    x2 = a + x1;
    const float scaled = std::fabs(static_cast<float>(static_cast<int32_t>(a)) * (1.0f / 2147483648.0f));
    int index = static_cast<int>(scaled * static_cast<float>(remaining));
    // The word 0x80000000 scales to exactly 1, so with 18 entries left index would be 18; it is
    // held to 17.
    if (index > remaining - 1)
        index = remaining - 1;
    const float result = working[index];
    // Closing the gap keeps the undrawn entries at 0 to remaining - 1.
    for (int i = index; i < remaining - 1; ++i)
        working[i] = working[i + 1];
    --remaining;
    return result;
}
