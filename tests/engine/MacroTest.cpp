/*
 * Checks how four macro values reach each of 17 voices, driving the macro module by hand without a
 * whole engine. A rig wires context, matrix and module together and owns the voice flags and
 * velocity buffers they point to. A test sets the play mode, flags and parameters, runs blocks,
 * then inspects the output pointer of each voice: null, the shared smoother buffer, or a modulated
 * signal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModulePerfomance.h"
#include "core/ParameterIndexes.h"

// The performance macros on their own, with a matrix whose sources the test fills.
namespace {

constexpr int kBlock = 128;
constexpr int kMono = 16;

// The midpoint of step k out of a thousand, so float rounding cannot tip it into a neighbour:
// opt(217) is 0.2175.
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

// The tables hold pointers into the rig itself, so a rig must stay where it was built; a copy
// would still point at the first one's flags and buffers.
struct MacroRig {
    MacroRig() {
        context.sampleRate = 44100.0f;
        context.blockSize = kBlock;
        EXPECT_TRUE(context.allocateArena());
        matrix.setContext(&context);
        matrix.setBlockSize(kBlock);
        for (int k = 0; k < 4; ++k)
            matrix.mapParameter(P::macro1 + k, 216 + k, 0);   // destinations Mod1-Mod4
        perf.init(&rates, &context, &matrix, "perfomance");
        perf.create();
        // Local index k and matrix destination 216 + k meet through the same parameter id, so
        // setParameter(0, ...) and a route to 216 concern the same macro.
        for (int k = 0; k < 4; ++k)
            perf.registerParameter(k, P::macro1 + k);
        perf.setSampleRate(44100.0f);
        perf.setBlockSize(kBlock);
        // Each voice gets its own constant velocity, 0.45 for voice 9 and 0.8 for voice 16, so a
        // mixed-up voice shows in the result.
        for (int v = 0; v < 17; ++v) {
            active[v] = 0;
            activeTable[v] = &active[v];
            velocity[v].assign(kBlock + 8, 0.05f * static_cast<float>(v));
            velocityTable[v] = velocity[v].data();
        }
        context.voiceActive = activeTable;
        matrix.setSource(kSrcVelocity, velocityTable);
    }
    // Page slot 0: `source` into macro 1 at `amount`.
    void routeIntoMacro1(int source, float amount) {
        matrix.setSlotParameter(0, opt(source + 1));
        matrix.setSlotParameter(2, amount);
        // Like the source, the destination is written one above its index: 217 selects 216, mapped
        // to macro 1 in the constructor.
        matrix.setSlotParameter(3, opt(217));
        matrix.rebuild();
    }
    // Joins the blocks of one voice. The first null output ends the run with an empty result,
    // dropping samples already gathered, so callers check the size before using it.
    std::vector<float> run(int blocks, int macro, int voice) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            perf.process(kBlock);
            const float* o = perf.getMacroOutputs(macro)[voice];
            if (o == nullptr)
                return {};
            out.insert(out.end(), o, o + kBlock);
        }
        return out;
    }

    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    ModulePerfomance perf;
    int32_t active[17];
    int32_t* activeTable[17];
    std::vector<float> velocity[17];
    float* velocityTable[17];
};

}  // namespace

TEST(Macro, UnroutedMacroIsItsSmoothedValueForEveryVoice) {
    MacroRig rig;
    rig.context.playMode = 4;
    rig.active[0] = rig.active[7] = 1;
    rig.perf.setParameter(0, 0.3f);
    const auto out = rig.run(60, 0, 7);
    ASSERT_EQ(out.size(), 60u * kBlock);
    // A glide: rising, arriving at 0.3, with no step larger than the smoother's final snap
    // (under 0.001).
    EXPECT_LT(out[0], 0.001f);
    for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_GE(out[i], out[i - 1]);
        ASSERT_LT(out[i] - out[i - 1], 0.001f);
    }
    EXPECT_NEAR(out.back(), 0.3f, 0.001f);
    float** outs = rig.perf.getMacroOutputs(0);
    // Voice 16 has an output here although its flag is 0.
    for (int v : {0, 7, kMono})
        EXPECT_EQ(outs[v], rig.perf.smootherBuffer(0)) << v;
    // Voices without a sounding envelope get nothing in a poly mode.
    for (int v : {1, 15})
        EXPECT_EQ(outs[v], nullptr) << v;
}

TEST(Macro, MonoModeRendersOnlyASoundingVoice16) {
    MacroRig rig;
    rig.context.playMode = 1;
    // Voice 0 sounds, yet must not bring any output to life in this mode.
    rig.active[0] = 1;
    rig.perf.setParameter(1, 0.6f);
    rig.run(2, 1, kMono);
    for (int v = 0; v < 17; ++v)
        EXPECT_EQ(rig.perf.getMacroOutputs(1)[v], nullptr) << v;
    rig.active[kMono] = 1;
    const auto out = rig.run(40, 1, kMono);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back(), 0.6f, 0.001f);   // a jump of 0.5 or more glides ten times faster
}

TEST(Macro, RoutesModulateEachVoiceOnItsOwn) {
    MacroRig rig;
    rig.context.playMode = 5;
    for (int v : {2, 9})
        rig.active[v] = 1;
    rig.perf.setParameter(2, 0.0f);
    rig.perf.setParameter(0, 0.2f);
    // The macro must have arrived at 0.2 before the route is added, or the leftover glide would
    // exceed the 1e-4 tolerance below.
    rig.run(60, 0, kMono);   // settle the macro
    // Full amount: macro 1 plus the voice's velocity (0.05 x voice index), clamped to 0..1.
    rig.routeIntoMacro1(kSrcVelocity, 1.0f);
    rig.run(1, 0, kMono);
    float** outs = rig.perf.getMacroOutputs(0);
    for (int v : {2, 9, kMono}) {
        ASSERT_NE(outs[v], nullptr);
        // Voice 2 expects 0.3, voice 9 expects 0.65, and voice 16 reaches the upper limit of 1.0.
        const float expected = std::min(1.0f, 0.2f + 0.05f * static_cast<float>(v));
        EXPECT_NEAR(outs[v][0], expected, 1e-4f) << v;
        EXPECT_NEAR(outs[v][kBlock - 1], expected, 1e-4f) << v;
    }
    // Macros nobody routes into still hand out their smoother buffer.
    EXPECT_EQ(rig.perf.getMacroOutputs(2)[9], rig.perf.smootherBuffer(2));
}

TEST(Macro, NewArenaForgetsTheOutputs) {
    MacroRig rig;
    rig.context.playMode = 4;
    rig.active[3] = 1;
    rig.run(1, 0, 3);
    // The run read macro 0, but one process call serves all four. A non-null pointer here shows
    // that the nulls below come from the clearing.
    ASSERT_NE(rig.perf.getMacroOutputs(3)[3], nullptr);
    rig.perf.clearMacroOutputs();
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 17; ++v)
            EXPECT_EQ(rig.perf.getMacroOutputs(k)[v], nullptr);
}
