/*
 * Runs the block routines on small hand-computed arrays, checking how far each one writes past the
 * given length and what it does at the edges of its input range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/BlockOperations.h"

TEST(BlockOperations, ArithmeticOverPaddedBlocks) {
    alignas(16) float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    alignas(16) float b[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    addBlock(a, b, 5);   // rounds up to 8
    EXPECT_EQ(a[7], 10.0f);
    multiplyBlock(a, b, 4);
    EXPECT_EQ(a[0], 2.0f);
    // 5 + 2 from the padded add; a multiply that ran past its four elements would give 14.
    EXPECT_EQ(a[4], 7.0f);
    multiplyAddBlock(a, b, 0.5f, 4);
    EXPECT_EQ(a[0], 2.5f);
    alignas(16) float d[4] = {1, 1, 1, 1};
    alignas(16) float s[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    applyDepth(d, s, 0.0f, 4);
    EXPECT_EQ(d[0], 1.0f);
    // The gain is s * depth + (1 - depth), so depth 0 left d at 1 and this call starts from 1
    // again.
    applyDepth(d, s, 1.0f, 4);
    EXPECT_EQ(d[0], 0.5f);
    alignas(16) float f[8] = {};
    fillBlock(f, 3.0f, 3);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[3], 0.0f);   // fillBlock writes exactly n
}

TEST(BlockOperations, ClampUnitAndLookupEdges) {
    alignas(16) float x[4] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 2.0f};
    clampUnit(x, 4);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(x[2], 1.0f);
    EXPECT_EQ(x[3], 1.0f);

    // A table with a poisoned entry after its end: an input of 1 must not read it.
    const float table[5] = {0.0f, 1.0f, 2.0f, 3.0f, 1e9f};
    alignas(16) float in[4] = {1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
    lookupTable(in, table, 4, 4);
    EXPECT_EQ(in[0], 3.0f);
    // Inputs span size - 1 steps: 0.5 * 3 = 1.5, halfway between entries 1 and 2.
    EXPECT_FLOAT_EQ(in[1], 1.5f);
    EXPECT_EQ(in[2], 0.0f);
    EXPECT_FLOAT_EQ(in[3], 0.75f);
}

TEST(BlockOperations, SilenceThreshold) {
    std::vector<float> b(16, 0.0f);
    EXPECT_TRUE(isSilent(b.data(), 16));
    b[3] = 0.01f;   // sums to exactly 0.01
    EXPECT_TRUE(isSilent(b.data(), 16));
    b[9] = -0.001f;
    // Magnitudes count: they add to 0.011, while a signed sum would drop to 0.009 and still pass
    // as silent.
    EXPECT_FALSE(isSilent(b.data(), 16));
}

TEST(BlockOperations, Curve32WrapsOnlyAtTheEnd) {
    float curve[32];
    for (int i = 0; i < 32; ++i)
        curve[i] = static_cast<float>(i);
    EXPECT_FLOAT_EQ(readCurve32(curve, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(readCurve32(curve, 1.0f), 31.0f);
    // 0.75 * 31 = 23.25; scaling by 32 would give 24.
    EXPECT_FLOAT_EQ(readCurve32(curve, 0.75f), 23.25f);
}
