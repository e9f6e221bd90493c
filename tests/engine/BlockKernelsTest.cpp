#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/BlockKernels.h"
#include "support/EveryInstructionSet.h"

TEST(BlockKernels, ArithmeticOverPaddedBlocks) {
    alignas(16) float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    alignas(16) float b[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    addBlock(a, b, 5);   // rounds up to 8
    EXPECT_EQ(a[7], 10.0f);
    multiplyBlock(a, b, 4);
    EXPECT_EQ(a[0], 2.0f);
    EXPECT_EQ(a[4], 7.0f);
    multiplyAddBlock(a, b, 0.5f, 4);
    EXPECT_EQ(a[0], 2.5f);
    alignas(16) float d[4] = {1, 1, 1, 1};
    alignas(16) float s[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    applyDepth(d, s, 0.0f, 4);
    EXPECT_EQ(d[0], 1.0f);
    applyDepth(d, s, 1.0f, 4);
    EXPECT_EQ(d[0], 0.5f);
    alignas(16) float f[8] = {};
    fillBlock(f, 3.0f, 3);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[3], 0.0f);   // fillBlock writes exactly n
}

TEST(BlockKernels, ClampUnitAndLookupEdges) {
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
    EXPECT_FLOAT_EQ(in[1], 1.5f);
    EXPECT_EQ(in[2], 0.0f);
    EXPECT_FLOAT_EQ(in[3], 0.75f);
}

TEST(BlockKernels, SilenceThreshold) {
    std::vector<float> b(16, 0.0f);
    EXPECT_TRUE(isSilent(b.data(), 16));
    b[3] = 0.01f;   // sums to exactly 0.01
    EXPECT_TRUE(isSilent(b.data(), 16));
    b[9] = -0.001f;
    EXPECT_FALSE(isSilent(b.data(), 16));
}

TEST(BlockKernels, Curve32WrapsOnlyAtTheEnd) {
    float curve[32];
    for (int i = 0; i < 32; ++i)
        curve[i] = static_cast<float>(i);
    EXPECT_FLOAT_EQ(readCurve32(curve, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(readCurve32(curve, 1.0f), 31.0f);
    EXPECT_FLOAT_EQ(readCurve32(curve, 0.75f), 23.25f);
}

// A check that fails or throws on one instruction set leaves dispatch free again: pinned, every
// later test of the program would run on that set alone, and its own loop over the sets (which
// lists only what dispatch allows) would pass without trying the others.
namespace {
void failOnTheFirstSet() {
    const int64_t first = hwy::SupportedAndGeneratedTargets().front();
    onEveryInstructionSet([first](int64_t target) { ASSERT_NE(target, first) << "forced"; });
}
}  // namespace

TEST(BlockKernels, EveryInstructionSetLeavesDispatchFreeOnAFailure) {
    const std::vector<int64_t> all = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(all.empty());
    EXPECT_FATAL_FAILURE(failOnTheFirstSet(), "forced");
    EXPECT_EQ(hwy::SupportedAndGeneratedTargets(), all);
    int runs = 0;
    EXPECT_THROW(onEveryInstructionSet([&] {
                     ++runs;
                     throw std::runtime_error("forced");
                 }),
                 std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(hwy::SupportedAndGeneratedTargets(), all);
}

TEST(BlockKernels, EveryInstructionSetGivesTheScalarValues) {
    // The lane versions against the per-element definitions, bit for bit, on every instruction
    // set this processor runs: lengths with partial vectors, NaN, infinities and values past the
    // unit range; table lookups in short tables (held in registers) and long ones (gathered).
    const int n = 75;  // rounds up to 76
    std::vector<float> x(80), y(80);
    const float specials[] = {0.0f, -0.0f, 1.0f, 0.99999994f, -1.0f, 2.0f, 1.0e30f, INFINITY, -INFINITY, NAN};
    for (int i = 0; i < 80; ++i) {
        x[size_t(i)] = i < 10 ? specials[i] : 0.5f + 0.6f * std::sin(0.7f * float(i));
        y[size_t(i)] = 0.3f + 0.9f * std::cos(0.4f * float(i));
    }
    auto bits = [](const std::vector<float>& v) {
        std::vector<uint32_t> b(v.size());
        for (size_t i = 0; i < v.size(); ++i) b[i] = std::bit_cast<uint32_t>(v[i]);
        return b;
    };
    auto scalarLookup = [](float v, const std::vector<float>& t) {
        const int size = int(t.size());
        const float u = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        const float p = u * float(size - 1);
        const int j = int(p);
        if (j >= size - 1) return t[size_t(size - 1)];
        const float f = p - float(j);
        return t[size_t(j)] * (1.0f - f) + t[size_t(j + 1)] * f;
    };
    onEveryInstructionSet([&] {
        const int m = roundUpToFour(n);
        std::vector<float> got = x, want = x;
        multiplyAddBlock(got.data(), y.data(), 0.37f, n);
        for (int i = 0; i < m; ++i) want[size_t(i)] += y[size_t(i)] * 0.37f;
        EXPECT_EQ(bits(got), bits(want));
        got = x, want = x;
        applyDepth(got.data(), y.data(), 0.61f, n);
        for (int i = 0; i < m; ++i) want[size_t(i)] *= y[size_t(i)] * 0.61f + (1.0f - 0.61f);
        EXPECT_EQ(bits(got), bits(want));
        got = x, want = x;
        crossfadeBlock(got.data(), y.data(), x.data() + 1, n);   // exactly n: the rest stays
        for (int i = 0; i < n; ++i) {
            const float a = x[size_t(i) + 1];
            want[size_t(i)] = x[size_t(i)] * (1.0f - a) + y[size_t(i)] * a;
        }
        EXPECT_EQ(bits(got), bits(want));
        got = x, want = x;
        clampUnit(got.data(), n);
        for (int i = 0; i < m; ++i) {
            const float v = x[size_t(i)];
            want[size_t(i)] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // -0 and NaN give +0
        }
        EXPECT_EQ(bits(got), bits(want));
        for (int size : {1, 2, 5, 20, 32, 33, 34, 128}) {
            std::vector<float> table(static_cast<size_t>(size));
            for (int k = 0; k < size; ++k) table[size_t(k)] = std::sin(0.9f * float(k)) + 0.01f * float(k);
            got = x, want = x;
            lookupTable(got.data(), table.data(), size, n);
            for (int i = 0; i < m; ++i) want[size_t(i)] = scalarLookup(x[size_t(i)], table);
            EXPECT_EQ(bits(got), bits(want)) << "table of " << size;
        }
    });
}
