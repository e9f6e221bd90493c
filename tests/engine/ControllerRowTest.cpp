#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleExtControl.h"

// The controller rows on their own: values set at sample offsets, blocks ticked, outputs read.
namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 1024;
constexpr int kModWheel = 0;
constexpr int kPitchWheel = 5;

struct RowRig {
    explicit RowRig(int block = kBlock, bool prepare = true) : block(block) {
        context.sampleRate = kRate;
        context.blockSize = block;
        context.startFlag = 0;
        EXPECT_TRUE(context.allocateArena());
        ext.init(&rates, &context, &matrix, "extcontrol");
        ext.create();
        ext.setSampleRate(kRate);
        if (prepare)
            ext.setBlockSize(block);
    }
    // Ticks `samples` in blocks and returns the row's output.
    std::vector<float> run(int row, int samples) {
        std::vector<float> out;
        while (samples > 0) {
            const int n = std::min(samples, block);
            ext.tick(n);
            const float* o = ext.rowOutput(row);
            out.insert(out.end(), o, o + n);
            samples -= n;
        }
        return out;
    }
    // Puts a row at v (the first value is taken at once) and lets it rest for `seconds`.
    void restAt(int row, float v, float seconds) {
        ext.setRow(row, 0, v);
        run(row, static_cast<int>(seconds * kRate));
    }

    int block;
    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    ModuleExtControl ext;
};

}  // namespace

TEST(ControllerRow, FirstValueIsTakenAtItsSample) {
    RowRig rig;
    rig.ext.setRow(kModWheel, 10, 0.6f);
    const auto out = rig.run(kModWheel, kBlock);
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_FLOAT_EQ(out[10], 0.6f);
    EXPECT_FLOAT_EQ(out[kBlock - 1], 0.6f);
}

TEST(ControllerRow, LargeMoveAfterHalfASecondOfRestJumps) {
    RowRig rig;
    rig.restAt(kModWheel, 0.3f, 1.0f);
    rig.restAt(kModWheel, 0.0f, 1.0f);   // 0.3 is a large move after a rest: taken at once too
    rig.ext.setRow(kModWheel, 100, 1.0f);
    const auto out = rig.run(kModWheel, kBlock);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_EQ(out[100], 1.0f);
}

TEST(ControllerRow, SmallMoveAfterRestIsFollowedSlowly) {
    RowRig rig;
    rig.restAt(kModWheel, 0.5f, 1.0f);
    rig.restAt(kModWheel, 0.4f, 8.0f);   // 0.1 below: slow, but long enough to settle
    ASSERT_FLOAT_EQ(rig.ext.controllerRow(kModWheel)->currentValue(), 0.4f);
    rig.ext.setRow(kModWheel, 0, 0.5f);
    const auto out = rig.run(kModWheel, 10000);
    // Coefficient at distance 0.1: the table read at 0.7, 0.000073 per sample.
    const double k = 0.000073;
    for (int i : {0, 999, 9999}) {
        // Single-precision steps this small round by up to 0.2 % of the distance covered.
        const double moved = 0.1 * (1.0 - std::pow(1.0 - k, i + 1));
        EXPECT_NEAR(out[static_cast<size_t>(i)], 0.4 + moved, moved * 5e-3 + 1e-6) << i;
    }
}

TEST(ControllerRow, CoefficientGrowsWithTheDistance) {
    struct Case {
        float distance;
        float coefficient;
    };
    const Case cases[] = {{0.0f, 0.00001f}, {0.1f, 0.000073f}, {0.5f, 0.0011f}, {6.0f / 7.0f, 0.006f}, {1.0f, 0.01f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ControllerRow::adaptiveCoefficient(c.distance), c.coefficient, 1e-7f) << c.distance;
    // A move of 0.5 shortly after the last one is not taken at once, it starts at 0.0011 per sample.
    RowRig rig;
    rig.restAt(kModWheel, 0.2f, 0.05f);
    rig.ext.setRow(kModWheel, 0, 0.7f);
    const auto out = rig.run(kModWheel, 2);
    EXPECT_NEAR(out[0] - 0.2f, 0.5f * 0.0011f, 1e-6f);
}

TEST(ControllerRow, MovingControllerMakesNoSteps) {
    RowRig rig(256);
    rig.restAt(kModWheel, 0.01f, 0.01f);   // the first value jumps; everything after glides
    std::vector<float> out;
    uint32_t seed = 7;
    for (int b = 0; b < 400; ++b) {
        // A controller sweeping and jumping about: several values a block.
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            rig.ext.setRow(kModWheel, 64 * k, static_cast<float>((seed >> 9) % 128) / 127.0f);
        }
        const auto o = rig.run(kModWheel, 256);
        out.insert(out.end(), o.begin(), o.end());
    }
    float widest = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        widest = std::max(widest, std::fabs(out[i] - out[i - 1]));
    EXPECT_LE(widest, 0.01f);   // at most the largest coefficient times a distance of 1
    EXPECT_GT(widest, 0.0f);
}

TEST(ControllerRow, FirstValueAfterTransportStopIsNotSmoothed) {
    RowRig rig;
    rig.restAt(kModWheel, 0.2f, 0.05f);
    rig.context.startFlag = 1;
    rig.run(kModWheel, kBlock);
    rig.context.startFlag = 0;
    rig.ext.setRow(kModWheel, 30, 0.25f);
    rig.ext.setRow(kModWheel, 60, 0.3f);   // the second one glides again
    const auto out = rig.run(kModWheel, kBlock);
    EXPECT_FLOAT_EQ(out[30], 0.25f);
    EXPECT_LT(out[60], 0.2501f);
}

TEST(ControllerRow, PitchBendMovesByAFixedShareOfTheDistance) {
    RowRig rig;
    rig.restAt(kPitchWheel, 0.5f, 0.1f);
    rig.restAt(kPitchWheel, 0.0f, 1.0f);
    rig.ext.setRow(kPitchWheel, 0, 1.0f);   // no half-second rule for the bend
    const auto out = rig.run(kPitchWheel, 1000);
    for (int i : {0, 1, 99, 999})
        EXPECT_NEAR(out[static_cast<size_t>(i)], 1.0 - std::pow(0.993, i + 1), 1e-4) << i;
}

TEST(ControllerRow, EqualValueChangesNothing) {
    RowRig rig;
    rig.restAt(kModWheel, 0.5f, 1.0f);
    rig.run(kModWheel, 2 * kBlock);
    ASSERT_EQ(rig.ext.controllerRow(kModWheel)->countdown(), 0);
    for (float same : {0.5f, 0.50004f, 0.50009f}) {
        rig.ext.setRow(kModWheel, 0, same);
        EXPECT_EQ(rig.ext.controllerRow(kModWheel)->countdown(), 0) << same;
    }
    rig.ext.setRow(kModWheel, 0, 0.5001f);
    EXPECT_EQ(rig.ext.controllerRow(kModWheel)->countdown(), 2);
    EXPECT_FLOAT_EQ(rig.ext.rowValue(kModWheel), 0.5001f);
}

TEST(ControllerRow, SettlesOnTheTargetAndStopsRendering) {
    RowRig rig;
    rig.restAt(kModWheel, 0.2f, 0.1f);
    rig.ext.setRow(kModWheel, 0, 0.9f);
    rig.run(kModWheel, static_cast<int>(0.1f * kRate));
    const ControllerRow* row = rig.ext.controllerRow(kModWheel);
    int blocks = 0;
    while (row->countdown() != 0 && blocks < 1000) {
        rig.run(kModWheel, kBlock);
        ++blocks;
    }
    ASSERT_EQ(row->countdown(), 0);
    EXPECT_EQ(row->currentValue(), row->targetValue());
    const auto still = rig.run(kModWheel, kBlock);
    EXPECT_EQ(*std::min_element(still.begin(), still.end()), *std::max_element(still.begin(), still.end()));
    EXPECT_NEAR(still[0], 0.9f, 1e-4f);
}

// The block after the one that settles a row renders no moves: every sample there, and in the
// stored output the row then leaves alone, is the target itself, for both smoothings.
TEST(ControllerRow, BlockAfterSettlingHoldsTheTargetExactly) {
    struct Case {
        int row;
        float from, to;
    };
    for (const Case& c : {Case{kModWheel, 0.2f, 0.9f}, Case{kModWheel, 0.5f, 0.52f}, Case{kPitchWheel, 0.5f, 0.1f}}) {
        RowRig rig(256);
        rig.restAt(c.row, c.from, 0.1f);
        rig.ext.setRow(c.row, 17, c.to);
        const ControllerRow* row = rig.ext.controllerRow(c.row);
        int blocks = 0;
        while (row->countdown() == 2 && blocks < 20000) {
            rig.run(c.row, 256);
            ++blocks;
        }
        ASSERT_EQ(row->countdown(), 1) << c.row << " " << c.to;
        const float target = row->targetValue();
        for (int k = 0; k < 2; ++k) {
            const auto held = rig.run(c.row, 256);
            for (float v : held) ASSERT_EQ(v, target) << c.row << " " << c.to << " block " << k;
        }
        EXPECT_EQ(row->countdown(), 0);
        // Shorter and longer blocks at rest hold it too.
        for (int n : {100, 256, 64}) {
            rig.ext.tick(n);
            const float* o = rig.ext.rowOutput(c.row);
            for (int i = 0; i < n; ++i) ASSERT_EQ(o[i], target) << c.row << " " << c.to << " length " << n;
        }
        // The rest goes on counting through those blocks: a large move a second later is taken at once.
        rig.run(c.row, static_cast<int>(kRate));
        if (c.row == kModWheel) {
            rig.ext.setRow(c.row, 0, c.to > 0.5f ? 0.0f : 1.0f);
            EXPECT_EQ(rig.run(c.row, 1)[0], c.to > 0.5f ? 0.0f : 1.0f) << c.to;
        }
    }
}

TEST(ControllerRow, NewBuffersHoldTheRowsValue) {
    RowRig rig;
    rig.restAt(kModWheel, 0.7f, 0.1f);
    rig.restAt(kModWheel, 0.7f, 1.0f);
    // A new preparation (another rate, same block size) must not drop the row to zero.
    rig.ext.setBlockSize(kBlock);
    EXPECT_FLOAT_EQ(rig.run(kModWheel, kBlock)[500], 0.7f);
    // A shorter block re-renders at the row's value.
    EXPECT_FLOAT_EQ(rig.run(kModWheel, 100)[99], 0.7f);
}

TEST(ControllerRow, ValueSetBeforeBuffersExistArrivesAtTheFirstBlock) {
    RowRig rig(kBlock, false);
    rig.ext.setRow(kModWheel, 500, 0.4f);
    rig.ext.setBlockSize(kBlock);
    const auto out = rig.run(kModWheel, kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
}

TEST(ControllerRow, ResetPutsTheRowInPlace) {
    RowRig rig;
    rig.restAt(kModWheel, 0.3f, 0.1f);
    rig.ext.setRow(kModWheel, 0, 0.35f);
    rig.ext.resetRow(kModWheel, 0.0f);
    const auto out = rig.run(kModWheel, kBlock);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_EQ(rig.ext.rowValue(kModWheel), 0.0f);
}

TEST(ControllerRow, IdenticalInputGivesIdenticalOutput) {
    auto play = [] {
        RowRig rig(128);
        std::vector<float> all;
        for (int b = 0; b < 300; ++b) {
            if (b % 7 == 0)
                rig.ext.setRow(b % 3 == 0 ? kPitchWheel : kModWheel, (b * 13) % 128, static_cast<float>(b % 11) / 10.0f);
            rig.ext.tick(128);
            all.insert(all.end(), rig.ext.rowOutput(kModWheel), rig.ext.rowOutput(kModWheel) + 128);
            all.insert(all.end(), rig.ext.rowOutput(kPitchWheel), rig.ext.rowOutput(kPitchWheel) + 128);
        }
        return all;
    };
    EXPECT_EQ(play(), play());
}
