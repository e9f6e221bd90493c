#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineContext.h"
#include "engine/ParameterSmoother.h"

namespace {

struct SmootherFixture : ::testing::Test {
    void SetUp() override {
        context.blockSize = 64;
        context.sampleRate = 44100.0f;
        ASSERT_TRUE(context.allocateArena());
        smoother.init(64, &context);
    }
    EngineContext context;
    ParameterSmoother smoother;
};

}  // namespace

TEST_F(SmootherFixture, SpeedSwitchesOnlyForLargeJumps) {
    smoother.setTarget(0.49f);
    EXPECT_EQ(smoother.speed(), 24.0f);
    smoother.jumpTo(0.0f);
    smoother.setTarget(0.5f);
    EXPECT_EQ(smoother.speed(), 240.0f);
}

TEST_F(SmootherFixture, GlidesThenFillsTargetOnceThenRests) {
    smoother.process(64, 44100.0f);   // settles on the initial 0
    smoother.setTarget(0.3f);
    int blocks = 0;
    while (smoother.state() == 1 && blocks < 10000) {
        smoother.process(64, 44100.0f);
        ++blocks;
    }
    ASSERT_EQ(smoother.state(), 2);
    // The last glide block keeps its unsnapped values.
    EXPECT_NE(smoother.buffer()[63], 0.3f);
    EXPECT_NEAR(smoother.buffer()[63], 0.3f, 0.001f);
    smoother.process(64, 44100.0f);
    EXPECT_EQ(smoother.state(), 0);
    EXPECT_EQ(smoother.buffer()[0], 0.3f);
    EXPECT_EQ(smoother.buffer()[63], 0.3f);
    smoother.buffer()[0] = 7.0f;   // a settled smoother does not touch its buffer again
    smoother.process(64, 44100.0f);
    EXPECT_EQ(smoother.buffer()[0], 7.0f);
    // The time constant at speed 24 is about 585 samples.
    EXPECT_GT(blocks * 64, 2000);
    EXPECT_LT(blocks * 64, 6000);
}
