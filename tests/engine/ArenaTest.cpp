#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/EngineContext.h"

namespace {

EngineContext& prepared(EngineContext& c, int block, float rate) {
    c.blockSize = block;
    c.sampleRate = rate;
    EXPECT_TRUE(c.allocateArena());
    return c;
}

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

TEST(Arena, RefusesWhileRateOrBlockUnset) {
    EngineContext c;
    c.blockSize = 1024;
    EXPECT_FALSE(c.allocateArena());   // sample rate still -1
    EXPECT_FALSE(c.hasArena());
    c.sampleRate = 44100.0f;
    c.blockSize = -1;
    EXPECT_FALSE(c.allocateArena());
    EXPECT_FALSE(c.hasArena());
}

TEST(Arena, SizeFollowsBlockAndRate) {
    EXPECT_EQ(EngineContext::arenaBytesFor(1024, 44100.0f), 51249152u);
    EXPECT_EQ(EngineContext::arenaBytesFor(31, 44100.0f), EngineContext::arenaBytesFor(0, 44100.0f));
    EXPECT_EQ(EngineContext::arenaBytesFor(32, 44100.0f) - EngineContext::arenaBytesFor(31, 44100.0f), 917504u);
    // Sizes are 64-bit: the largest configuration does not wrap around 32 bits.
    const uint64_t big = EngineContext::arenaBytesFor(1 << 20, 192000.0f);
    EXPECT_GT(big, uint64_t(1) << 32);
}

TEST(Arena, PiecesAreAlignedPaddedAndZeroed) {
    EngineContext c;
    prepared(c, 128, 44100.0f);
    // Each piece starts on a cache line after a gap of at least 16 bytes and at most a line more.
    float* one = c.allocateBuffer(1, "a");
    EXPECT_EQ(address(one) % 64, 0u);
    EXPECT_GE(address(one) - address(c.arena), 16u);
    EXPECT_LT(address(one) - address(c.arena), 16u + 64u);
    EXPECT_EQ(c.registry().at(one).bytes, 32u);
    float* big = c.allocateBuffer(1024, "b");
    EXPECT_EQ(c.registry().at(big).bytes, 4112u);
    EXPECT_EQ(address(big) % 64, 0u);
    EXPECT_GE(address(big), address(one) + 32 + 16);
    EXPECT_LT(address(big), address(one) + 32 + 16 + 64);
    for (int i = 0; i < 1024 + 4; ++i)
        EXPECT_EQ(big[i], 0.0f);
    // Used: everything up to the end of the last piece, gaps included.
    EXPECT_EQ(c.usedBytes, address(big) + 4112u - address(c.arena));
    EXPECT_EQ(c.peakBytes, c.usedBytes);
}

TEST(Arena, ResetStartsOverAtTheFirstAlignedAddress) {
    EngineContext c;
    prepared(c, 128, 44100.0f);
    float* first = c.allocateBuffer(100, "x");
    c.allocateBuffer(100, "y");
    c.resetArena();
    EXPECT_EQ(c.usedBytes, 0u);
    EXPECT_EQ(c.peakBytes, 0u);
    EXPECT_TRUE(c.registry().empty());
    float* again = c.allocateBuffer(100, "x");
    EXPECT_EQ(again, first);
    EXPECT_EQ(address(again) % 64, 0u);
    EXPECT_GE(address(again) - address(c.arena), 16u);
    EXPECT_LT(address(again) - address(c.arena), 16u + 64u);
}

TEST(Arena, PiecesCarvedFromWrittenMemoryAfterAResetAreZeroed) {
    // Written pieces of one size, a raw piece written too, then after the reset pieces of other
    // sizes that straddle the old boundaries and reach past everything written before.
    EngineContext c;
    prepared(c, 128, 44100.0f);
    for (int i = 0; i < 5; ++i) {
        float* p = c.allocateBuffer(300, "old");
        std::fill(p, p + 304, 1.0f);
    }
    auto* raw = static_cast<uint8_t*>(c.allocate(1000));
    std::fill(raw, raw + 1000, uint8_t{0xff});
    c.resetArena();
    // Lines (left untouched where never written) alternate with buffers.
    int k = 0;
    for (int n : {7, 450, 1, 2000, 3000, 5}) {
        const bool line = k++ % 2 == 1;
        float* p = line ? c.allocateLine(n, "line") : c.allocateBuffer(n, "new");
        for (int i = 0; i < n + 4; ++i)
            ASSERT_EQ(p[i], 0.0f) << (line ? "line" : "buffer") << " of " << n << " at " << i;
        std::fill(p, p + n + 4, 2.0f);
    }
}

TEST(Arena, ExactFitLeavesNoEmptyFreeBlock) {
    EngineContext c;
    prepared(c, 0, 1000.0f);
    const uint64_t whole = c.arenaSize;
    // The first piece's gap depends on where the arena lies against a cache line.
    const uint64_t gap = address(c.allocate(16)) - address(c.arena);
    c.resetArena();
    void* piece = c.allocate(whole - gap);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(c.freeList, nullptr);
    EXPECT_EQ(c.allocate(16), nullptr);
}

TEST(Arena, RequestThatDoesNotFitFailsCleanly) {
    EngineContext c;
    prepared(c, 0, 1000.0f);
    EXPECT_EQ(c.allocate(c.arenaSize), nullptr);
    EXPECT_FALSE(c.allocationFailed());
    // A named buffer that cannot fit is still safe to write and marks the context as failed.
    const int floats = static_cast<int>(c.arenaSize / 4);
    float* b = c.allocateBuffer(floats, "too big");
    ASSERT_NE(b, nullptr);
    b[floats + 3] = 1.0f;
    EXPECT_TRUE(c.allocationFailed());
    c.resetArena();
    EXPECT_FALSE(c.allocationFailed());
}
