#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "EngineHarness.h"
#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "support/EveryInstructionSet.h"

namespace {

// Long enough for every group size of the matrix kernel on 512-bit vectors (8, 4 and 1 vectors
// and a tail).
constexpr int kN = 216;
constexpr int kCutoff1 = P::flt1_cut;        // parameter modulated by destination Cutoff_1 (option 45)

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct MatrixFixture : ::testing::Test {
    void SetUp() override {
        context.blockSize = kN;
        context.sampleRate = 44100.0f;
        ASSERT_TRUE(context.allocateArena());
        m.setContext(&context);
        m.setBlockSize(kN);
        m.mapParameter(kCutoff1, 44, 2);
        m.mapParameter(21, 0, 0);
        for (int s = 0; s < ModuleMatrix::kSources; ++s)
            for (int v = 0; v < 17; ++v) {
                buffers[s][v].assign(kN + 8, 0.0f);
                table[s][v] = buffers[s][v].data();
            }
        for (int s = 0; s < ModuleMatrix::kSources; ++s)
            m.setSource(s, table[s]);
        base.assign(kN + 8, 0.2f);
    }
    void fill(int source, int voice, float value) {
        for (auto& x : buffers[source][voice])
            x = value;
    }
    // Page slot k (0-14): sources by id (-1 none), one target option value with its amount.
    void slot(int k, int src1, int src2, int target, float amount, int targetIndex = 0) {
        m.setSlotParameter(10 * k + 0, opt(src1 + 1));
        m.setSlotParameter(10 * k + 1, opt(src2 + 1));
        m.setSlotParameter(10 * k + 2 + 2 * targetIndex, amount);
        m.setSlotParameter(10 * k + 3 + 2 * targetIndex, opt(target));
    }
    // Every voice reads vel and inv as its velocity and inverse-velocity buffers.
    void useVelocityBuffers() {
        for (int v = 0; v < 17; ++v) {
            velTable[v] = vel.data();
            invTable[v] = inv.data();
        }
        m.setVelocityBuffers(velTable, invTable);
    }
    // Destination d's evaluation for voice 0 over n samples done one block operation at a time
    // (fill, sub-modulations, sensitivities, source, sum, base), unclamped; room for n + 8.
    std::vector<float> operationByOperation(const MatrixDestination& d, int n) {
        std::vector<float> expected(kN + 8, 0.0f), work(kN + 8, 0.0f);
        auto sensitivity = [&](float t) {
            if (t > 0.0f)
                applyDepth(work.data(), vel.data(), t, n);
            else if (t < 0.0f)
                applyDepth(work.data(), inv.data(), -t, n);
        };
        for (int r = 0; r < d.routeCount; ++r) {
            const MatrixRoute& route = d.routes[r];
            fillBlock(work.data(), ModuleMatrix::mappedAmount(2, route.amount), roundUpToFour(n));
            for (int k = 0; k < route.subModulationCount; ++k) {
                const MatrixSubModulation& sm = route.sub[k];
                for (int id : {sm.sourceA, sm.sourceB})
                    if (id >= 0)
                        multiplyAddBlock(work.data(), table[id][0], ModuleMatrix::mappedAmount(0, sm.amount), n);
                sensitivity(sm.velocity);
            }
            sensitivity(route.velocity);
            multiplyBlock(work.data(), table[route.source][0], n);
            addBlock(expected.data(), work.data(), n);
        }
        addBlock(expected.data(), base.data(), n);
        return expected;
    }
    EngineContext context;
    ModuleMatrix m;
    std::vector<float> vel, inv;
    float* velTable[17] = {};
    float* invTable[17] = {};
    std::vector<float> buffers[ModuleMatrix::kSources][17];
    float* table[ModuleMatrix::kSources][17];
    std::vector<float> base;
};

}  // namespace

TEST_F(MatrixFixture, TwoSourcesOfOneSlotAddThroughTheCurve) {
    fill(kSrcEnv1 + 1, 0, 0.5f);   // Env2
    fill(kSrcLfo1, 0, 0.25f);      // LFO1
    slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.75f);
    m.rebuild();
    const float c = 0.3644f;   // cutoff curve at e = 0.5
    const float* out = m.evaluateBlock(kCutoff1, base.data(), kN, 0);
    ASSERT_NE(out, base.data());
    EXPECT_NEAR(out[0], 0.2f + c * (0.5f + 0.25f), 1e-4f);
    EXPECT_NEAR(out[kN - 1], 0.2f + c * 0.75f, 1e-4f);
    EXPECT_EQ(m.useFlag(kSrcEnv1 + 1), 1);
    EXPECT_EQ(m.useFlag(kSrcLfo1), 1);
    // Voice 3 has silent sources: the base comes back through the output buffer.
    out = m.evaluateBlock(kCutoff1, base.data(), kN, 3);
    EXPECT_NEAR(out[5], 0.2f, 1e-6f);
    // Large modulation is clamped, unless asked for unclamped.
    fill(kSrcEnv1 + 1, 0, 5.0f);
    EXPECT_EQ(m.evaluateBlock(kCutoff1, base.data(), kN, 0)[0], 1.0f);
    EXPECT_GT(m.evaluateBlockUnclamped(kCutoff1, base.data(), kN, 0)[0], 1.0f);
}

TEST_F(MatrixFixture, NeutralAmountIsActiveButAddsNothing) {
    fill(kSrcEnv1, 0, 1.0f);
    slot(0, kSrcEnv1, -1, 45, 0.5f);
    m.rebuild();
    EXPECT_TRUE(m.hasActiveRoutes(kCutoff1));
    const float* out = m.evaluateBlock(kCutoff1, base.data(), kN, 0);
    EXPECT_NE(out, base.data());
    EXPECT_NEAR(out[10], 0.2f, 1e-6f);
    // Nothing routed: the caller's own buffer and value come back.
    EXPECT_EQ(m.evaluateBlock(21, base.data(), kN, 0), base.data());
    EXPECT_EQ(m.evaluateValue(21, 0.3f, kN, 0), 0.3f);
    EXPECT_EQ(m.evaluatePeak(21, kN, 0), 0.0f);
}

TEST_F(MatrixFixture, ResultsIntoTheCallersBuffersStayPerVoice) {
    fill(kSrcEnv1, 0, 0.5f);
    fill(kSrcEnv1, 1, 0.25f);
    slot(0, kSrcEnv1, -1, 45, 0.75f);
    m.rebuild();
    // Each voice's result in its own buffer survives the next voice's evaluation, with the
    // bits evaluateBlock gives.
    std::vector<float> own0(kN + 4, -1.0f), own1(kN + 4, -1.0f);
    const float* out0 = m.evaluateBlockInto(kCutoff1, base.data(), kN, 0, own0.data());
    const float* out1 = m.evaluateBlockInto(kCutoff1, base.data(), kN, 1, own1.data());
    ASSERT_EQ(out0, own0.data());
    ASSERT_EQ(out1, own1.data());
    EXPECT_GT(own0[0], own1[0]);
    for (int v = 0; v < 2; ++v) {
        const float* ref = m.evaluateBlock(kCutoff1, base.data(), kN, v);
        const std::vector<float>& own = v == 0 ? own0 : own1;
        for (int i = 0; i < kN; ++i) ASSERT_EQ(own[i], ref[i]) << "voice " << v << " sample " << i;
    }
    // Nothing routed: the base itself comes back.
    EXPECT_EQ(m.evaluateBlockInto(21, base.data(), kN, 0, own0.data()), base.data());
}

TEST_F(MatrixFixture, TwoRoutesOfOneSourceAdd) {
    fill(kSrcEnv1, 0, 1.0f);
    slot(0, kSrcEnv1, -1, 1, 0.75f);
    slot(1, kSrcEnv1, -1, 1, 0.75f);
    m.rebuild();
    EXPECT_EQ(m.destination(0).routeCount, 2);
    const float one = ModuleMatrix::mappedAmount(0, 0.5f);
    EXPECT_NEAR(m.evaluateBlock(21, base.data(), kN, 0)[0], 0.2f + 2 * one, 1e-5f);
    EXPECT_NEAR(m.evaluateValue(21, 0.2f, kN, 0), 0.2f + 2 * one, 1e-5f);
}

TEST_F(MatrixFixture, SlotAmountIsModulatedByAnotherSlot) {
    fill(kSrcEnv1, 0, 1.0f);
    fill(kSrcConstant50, 0, 0.5f);
    slot(1, kSrcEnv1, -1, 1, 0.75f);               // slot 2: Env1 -> Osc1_Amp
    slot(0, kSrcConstant50, -1, 159, 1.0f);        // slot 1 -> Slot2_Amount1
    m.rebuild();
    const MatrixRoute& r = m.destination(0).routes[0];
    ASSERT_EQ(r.subModulationCount, 1);
    EXPECT_FLOAT_EQ(r.sub[0].amount, 1.0f);
    const float expected = ModuleMatrix::mappedAmount(0, 0.5f) + 1.0f * 0.5f;
    EXPECT_NEAR(m.evaluateBlock(21, base.data(), kN, 0)[0], std::min(1.0f, 0.2f + expected), 1e-5f);
    EXPECT_EQ(m.useFlag(kSrcConstant50), 1);
}

TEST_F(MatrixFixture, RouteAndSubModulationLimits) {
    // 15 slots x 4 targets x 2 sources aim at one destination: it keeps 31 routes.
    for (int k = 0; k < 15; ++k)
        for (int t = 0; t < 4; ++t)
            slot(k, kSrcEnv1, kSrcLfo1, 1, 0.75f, t);
    m.rebuild();
    EXPECT_EQ(m.destination(0).routeCount, MatrixDestination::kMaxRoutes);

    // Slot 1 routes Env1 to Osc1_Amp; the other 14 slots and every shortcut target its amount:
    // more sub-modulations than a route holds, and the extra ones are dropped.
    for (int k = 1; k < 15; ++k)
        for (int t = 0; t < 4; ++t)
            slot(k, kSrcConstant50, -1, 155, 0.6f, t);
    slot(0, kSrcEnv1, -1, 1, 0.75f);
    for (int field : {5, 7, 9})
        m.setSlotParameter(field, 0.0f);   // slot 1 keeps only its first target
    for (int s = 15; s <= 22; ++s) {
        m.setShortcutParameter(s, 0, opt(155));
        m.setShortcutParameter(s, 3, opt(155));
    }
    m.rebuild();
    ASSERT_EQ(m.destination(0).routeCount, 1);
    EXPECT_EQ(m.destination(0).routes[0].subModulationCount, MatrixRoute::kMaxSubModulations);
    fill(kSrcEnv1, 0, 1.0f);
    fill(kSrcConstant50, 0, 0.5f);
    EXPECT_EQ(m.evaluateBlock(21, base.data(), kN, 0)[0], 1.0f);
}

TEST_F(MatrixFixture, UseLevelsAndVoiceSixteen) {
    slot(0, kSrcLfo1 + 1, -1, 82, 0.7f);   // LFO1_Rate: level 2
    slot(1, kSrcEnv1 + 2, -1, 45, 0.7f);   // Cutoff_1: level 1
    m.setShortcutParameter(19, 0, opt(45));   // LFO1's shortcut
    m.rebuild();
    EXPECT_EQ(m.useFlag(kSrcLfo1 + 1), 2);
    EXPECT_EQ(m.useFlag(kSrcEnv1 + 2), 1);
    EXPECT_EQ(m.useFlag(kSrcLfo1), 1);
    EXPECT_EQ(m.useFlag(kSrcOsc1), 0);
}

TEST_F(MatrixFixture, ValueAndPeakReadTheBlockEnds) {
    for (int i = 0; i < kN; ++i)
        buffers[kSrcEnv1][0][i] = i == 0 ? 0.2f : (i == kN - 1 ? 0.6f : 0.0f);
    slot(0, kSrcEnv1, -1, 1, 1.0f);
    m.rebuild();
    EXPECT_NEAR(m.evaluateValue(21, 0.1f, kN, 0), 0.1f + 0.4f, 1e-5f);
    EXPECT_NEAR(m.evaluatePeak(21, kN, 0), 0.6f, 1e-5f);
    EXPECT_EQ(m.evaluateValue(21, 0.1f, 1, 0), 0.1f);   // a block of one sample
}

TEST_F(MatrixFixture, VelocitySensitivityScalesPerVoice) {
    vel.assign(kN + 8, 0.5f);
    inv.assign(kN + 8, 0.5f);
    useVelocityBuffers();
    fill(kSrcEnv1, 0, 1.0f);
    m.setShortcutParameter(15, 0, opt(1));   // Env1 shortcut -> Osc1_Amp
    m.setShortcutParameter(15, 1, 1.0f);
    m.setShortcutParameter(15, 2, 1.0f);     // full velocity sensitivity
    m.rebuild();
    EXPECT_NEAR(m.evaluateBlock(21, base.data(), kN, 0)[0], 0.2f + 0.5f, 1e-5f);
}

// The block evaluation runs one fused pass per route in SIMD lanes; it must give the bits of the
// operation-by-operation form (fill, sub-modulations, sensitivities, source, sum, base, clamp) on
// every instruction set this processor runs, with every kind of route at once (so every combined
// step too) and a block length that leaves a tail.
TEST_F(MatrixFixture, OnePassEqualsTheOperationByOperationFormOnEveryInstructionSet) {
    constexpr int n = kN - 3;
    for (int s = 0; s < ModuleMatrix::kSources; ++s)
        for (int i = 0; i < kN + 8; ++i)
            buffers[s][0][static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i * (s + 1)) + static_cast<float>(s));
    for (int i = 0; i < kN + 8; ++i)
        base[static_cast<size_t>(i)] = 0.5f + 0.4f * std::cos(0.11f * static_cast<float>(i));
    vel.resize(kN + 8);
    inv.resize(kN + 8);
    for (int i = 0; i < kN + 8; ++i) {
        vel[static_cast<size_t>(i)] = 0.3f + 0.005f * static_cast<float>(i);
        inv[static_cast<size_t>(i)] = 1.0f - vel[static_cast<size_t>(i)];
    }
    useVelocityBuffers();
    slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.8f);         // two routes into Cutoff_1
    slot(1, kSrcStepper1, -1, 45, 0.3f);               // a third
    slot(2, kSrcMod1, kSrcLfo1 + 2, 155, 0.9f);        // modulates slot 1's amount (two sources)
    slot(3, kSrcOsc1, -1, 159, 0.6f);                  // and slot 2's
    slot(4, kSrcLfo1 + 3, -1, 45, 0.35f);              // a plain route, nothing on its amount
    m.setShortcutParameter(19, 0, opt(45));            // LFO1's shortcut into Cutoff_1 ...
    m.setShortcutParameter(19, 1, 0.9f);
    m.setShortcutParameter(19, 2, 0.95f);              // ... with velocity sensitivity
    m.setShortcutParameter(20, 0, opt(87));            // LFO2 modulates it, inverse sensitivity
    m.setShortcutParameter(20, 1, 0.7f);
    m.setShortcutParameter(20, 2, 0.2f);
    m.rebuild();
    const MatrixDestination& d = m.destination(44);
    ASSERT_EQ(d.routeCount, 5);
    int subModulated = 0, sensitive = 0;
    for (int r = 0; r < d.routeCount; ++r) {
        subModulated += d.routes[r].subModulationCount;
        sensitive += d.routes[r].velocity != 0.0f;
        for (int k = 0; k < d.routes[r].subModulationCount; ++k)
            sensitive += d.routes[r].sub[k].velocity != 0.0f;
    }
    ASSERT_GE(subModulated, 3);
    ASSERT_GE(sensitive, 2);

    std::vector<float> expected = operationByOperation(d, n);
    std::vector<float> unclamped(expected.begin(), expected.begin() + n);
    clampUnit(expected.data(), n);
    expected.resize(n);
    int clamped = 0;
    for (int i = 0; i < n; ++i)
        clamped += unclamped[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)];
    ASSERT_GT(clamped, 0) << "the clamp is not exercised";
    ASSERT_LT(clamped, n) << "everything clamps: the comparison proves little";

    onEveryInstructionSet([&] {
        const float* out = m.evaluateBlock(kCutoff1, base.data(), n, 0);
        EXPECT_EQ(std::vector<float>(out, out + n), expected);
        out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0);
        EXPECT_EQ(std::vector<float>(out, out + n), unclamped);
    });
}

// The two routes of a slot whose amount another slot modulates start their terms the same way:
// the program makes that term once and both routes use it. The result must still be the bits of
// the operation-by-operation form on every instruction set; a term that differs in anything, a
// zero's sign included, is made anew.
TEST_F(MatrixFixture, RoutesSharingTheirTermGiveTheBitsOfTheOperationByOperationForm) {
    const float* a = table[kSrcLfo1][0];
    const float* b = table[kSrcLfo1 + 1][0];
    const float* c = table[kSrcLfo1 + 2][0];
    // Two routes with amount x and a sub-modulation by a at y each: steps written.
    auto written = [&](float x1, float y1, float x2, float y2) {
        matrixkernels::Step steps[8];
        matrixkernels::ProgramBuilder program(steps);
        program.beginRoute(x1);
        program.addScaled(y1, a, false);
        program.endRoute(b, false);
        program.beginRoute(x2);
        program.addScaled(y2, a, false);
        program.endRoute(c, false);
        return program.count();
    };
    EXPECT_EQ(written(0.25f, 0.5f, 0.25f, 0.5f), 3);   // start-add, multiply-sum, multiply-sum
    EXPECT_EQ(written(0.25f, 0.5f, 0.25f, 0.25f), 4);
    EXPECT_EQ(written(0.0f, 0.5f, -0.0f, 0.5f), 4);

    constexpr int n = kN - 3;
    for (int s = 0; s < ModuleMatrix::kSources; ++s)
        for (int i = 0; i < kN + 8; ++i)
            buffers[s][0][size_t(i)] = std::sin(0.29f * float(i * (s + 2)) + float(s));
    for (int i = 0; i < kN + 8; ++i)
        base[size_t(i)] = 0.5f + 0.3f * std::cos(0.07f * float(i));
    slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.8f);          // two routes into Cutoff_1 ...
    slot(1, kSrcLfo1 + 2, -1, 155, 0.9f);              // ... whose amount one source modulates
    slot(2, kSrcLfo1 + 3, -1, 45, 0.35f);              // a plain route
    slot(3, kSrcStepper1, kSrcOsc1, 45, 0.6f);         // two more, nothing on their amount
    m.rebuild();
    const MatrixDestination& d = m.destination(44);
    ASSERT_EQ(d.routeCount, 5);
    ASSERT_EQ(d.routes[0].subModulationCount, 1);
    ASSERT_EQ(d.routes[1].subModulationCount, 1);
    const std::vector<float> expected = operationByOperation(d, n);
    onEveryInstructionSet([&] {
        const float* out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0);
        EXPECT_EQ(std::vector<float>(out, out + n), std::vector<float>(expected.begin(), expected.begin() + n));
    });
}

// A source or base said to hold one value is read at its first samples only: the result must be
// the bits of reading it sample by sample, for every kind of step and block lengths with tails,
// on every instruction set. Past the block the buffers hold other values, which must not leak in.
TEST_F(MatrixFixture, ConstantSourcesGiveTheBitsOfTheirBuffers) {
    slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.8f);     // sub-modulated routes ...
    slot(1, kSrcEnv1 + 2, -1, 45, 0.3f);           // ... a plain one
    slot(2, kSrcEnv1 + 3, kSrcLfo1 + 1, 155, 0.9f); // modulates slot 1's amount
    m.rebuild();
    for (const int n : {kN - 3, 37, 16, 5}) {
        SCOPED_TRACE(n);
        for (int s = 0; s < ModuleMatrix::kSources; ++s)
            for (int i = 0; i < kN + 8; ++i)
                buffers[s][0][size_t(i)] = i < n ? 0.3f + 0.01f * float(s) : -7.0f - float(i);
        for (int i = 0; i < kN + 8; ++i)
            base[size_t(i)] = i < n ? 0.45f : 9.0f;
        onEveryInstructionSet([&] {
            for (int id = 0; id < ModuleMatrix::kSources; ++id)
                m.setSource(id, table[id]);
            const float* out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0);
            const std::vector<float> perSample(out, out + n);
            for (int id : {kSrcEnv1 + 1, kSrcEnv1 + 2, kSrcEnv1 + 3, kSrcLfo1 + 0, kSrcLfo1 + 1})
                m.setSourceConstant(id, 0);
            out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0, true);
            EXPECT_EQ(std::vector<float>(out, out + n), perSample);
            EXPECT_NE(perSample[0], base[0]) << "the routes add nothing: the comparison proves little";
        });
    }
}

// An evaluation keeps each voice's program from block to block: every change of what it is made
// of (a source's buffer, its constant mark, its presence, the velocity buffers, the routes, the
// parameter asking) must show in the very next evaluation, as a matrix that kept nothing gives.
TEST_F(MatrixFixture, KeptProgramsFollowEveryChangeOfWhatTheyAreMadeOf) {
    constexpr int n = 64;
    auto wave = [](std::vector<float>& b, float k) {
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = 0.4f * std::sin(k * static_cast<float>(i) + k);
    };
    for (int s = 0; s < ModuleMatrix::kSources; ++s)
        wave(buffers[s][0], 0.05f * static_cast<float>(s + 1));
    std::vector<float> other(kN + 8);
    wave(other, 0.9f);
    vel.assign(kN + 8, 0.0f);
    inv.assign(kN + 8, 0.0f);
    for (int i = 0; i < kN + 8; ++i) {
        vel[size_t(i)] = 0.2f + 0.003f * static_cast<float>(i);
        inv[size_t(i)] = 0.9f - 0.002f * static_cast<float>(i);
    }
    useVelocityBuffers();
    slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.8f);
    slot(1, kSrcLfo1 + 1, -1, 155, 0.9f);           // modulates slot 0's amount
    m.setShortcutParameter(19, 0, opt(45));         // LFO1's shortcut, velocity sensitive
    m.setShortcutParameter(19, 1, 0.9f);
    m.setShortcutParameter(19, 2, 0.95f);
    m.rebuild();
    auto evaluated = [&] {
        const float* out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0);
        return std::vector<float>(out, out + n);
    };
    auto expected = [&] {
        std::vector<float> e = operationByOperation(m.destination(44), n);
        e.resize(n);
        return e;
    };
    std::vector<float> before = evaluated();
    ASSERT_EQ(before, expected());
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a source's buffer", [&] { table[kSrcLfo1][0] = other.data(); m.setSource(kSrcLfo1, table[kSrcLfo1]); }},
        {"the velocity buffers", [&] { std::swap(vel, inv); useVelocityBuffers(); }},
        {"a route's amount", [&] { slot(0, kSrcEnv1 + 1, kSrcLfo1, 45, 0.3f); m.rebuild(); }},
        {"a sub-modulation's source", [&] { slot(1, kSrcLfo1 + 2, -1, 155, 0.9f); m.rebuild(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const std::vector<float> after = evaluated();
        EXPECT_EQ(after, expected());
        EXPECT_NE(after, before) << "the change changes nothing: the comparison proves little";
        before = after;
    }
    // Marked constant, the source is read at its start only; unmarked, per sample again.
    m.setSource(kSrcLfo1, table[kSrcLfo1], 1u);
    EXPECT_NE(evaluated(), before);
    m.setSource(kSrcLfo1, table[kSrcLfo1]);
    EXPECT_EQ(evaluated(), before);
    m.setSourceConstant(kSrcLfo1, 0);
    EXPECT_NE(evaluated(), before);
    m.setSource(kSrcLfo1, table[kSrcLfo1]);
    // A source gone makes the base; back, the routes again.
    m.clearSource(kSrcEnv1 + 1);
    EXPECT_EQ(m.evaluateBlockUnclamped(kCutoff1, base.data(), n, 0), base.data());
    m.setSource(kSrcEnv1 + 1, table[kSrcEnv1 + 1]);
    EXPECT_EQ(evaluated(), before);
    // A change for one voice reaches that voice, whatever the other voice kept.
    auto voiceResult = [&](int v) {
        const float* out = m.evaluateBlockUnclamped(kCutoff1, base.data(), n, v);
        return std::vector<float>(out, out + n);
    };
    for (int id = 0; id < ModuleMatrix::kSources; ++id) {
        table[id][1] = table[id][0];
        m.setSource(id, table[id]);
    }
    ASSERT_EQ(voiceResult(1), voiceResult(0));
    std::vector<float> third(kN + 8);
    wave(third, 1.3f);
    table[kSrcEnv1 + 1][1] = third.data();
    m.setSource(kSrcEnv1 + 1, table[kSrcEnv1 + 1]);
    EXPECT_EQ(voiceResult(0), before);
    EXPECT_NE(voiceResult(1), before);
    table[kSrcEnv1 + 1][0] = third.data();
    m.setSource(kSrcEnv1 + 1, table[kSrcEnv1 + 1]);
    EXPECT_EQ(voiceResult(0), voiceResult(1));
    before = voiceResult(0);
    EXPECT_EQ(before, expected());
    // Both voices changed in one call: each drops what it kept, not only the first one seen.
    {
        std::vector<float> fourth(kN + 8);
        wave(fourth, 0.7f);
        (void)voiceResult(1);
        table[kSrcEnv1 + 1][0] = table[kSrcEnv1 + 1][1] = fourth.data();
        m.setSource(kSrcEnv1 + 1, table[kSrcEnv1 + 1]);
        const std::vector<float> changed = voiceResult(0);
        EXPECT_EQ(changed, expected());
        EXPECT_NE(changed, before);
        EXPECT_EQ(voiceResult(1), changed);
        table[kSrcEnv1 + 1][0] = table[kSrcEnv1 + 1][1] = third.data();
        m.setSource(kSrcEnv1 + 1, table[kSrcEnv1 + 1]);
        EXPECT_EQ(voiceResult(0), before);
        EXPECT_EQ(voiceResult(1), before);
    }
    // Two parameters on one destination through different curves keep their own amounts.
    constexpr int kOtherParameter = P::flt2_cut;
    m.mapParameter(kOtherParameter, 44, 0);
    const float* out = m.evaluateBlockUnclamped(kOtherParameter, base.data(), n, 0);
    const std::vector<float> otherCurve(out, out + n);
    EXPECT_NE(otherCurve, before);
    EXPECT_EQ(evaluated(), before);
    out = m.evaluateBlockUnclamped(kOtherParameter, base.data(), n, 0);
    EXPECT_EQ(std::vector<float>(out, out + n), otherCurve);
}

// A rebuild clears only the routes the last one filled; whatever came before, the table after it
// is the one a fresh matrix builds from the same slots, sub-modulations past the counts included.
TEST_F(MatrixFixture, RebuildLeavesTheTableAsAFreshOneWouldBe) {
    auto set = [](ModuleMatrix& x, int k, int src1, int src2, int target, float amount, int targetIndex = 0) {
        x.setSlotParameter(10 * k + 0, opt(src1 + 1));
        x.setSlotParameter(10 * k + 1, opt(src2 + 1));
        x.setSlotParameter(10 * k + 2 + 2 * targetIndex, amount);
        x.setSlotParameter(10 * k + 3 + 2 * targetIndex, opt(target));
    };
    auto busy = [&](ModuleMatrix& x) {
        for (int k = 0; k < 13; ++k) set(x, k, kSrcEnv1 + k % 4, kSrcLfo1 + k % 4, 1 + k % 3, 0.75f);
        // Two sub-modulations of slot 1's first amount: on the very first routes made, where
        // the sparse table's one sub-modulated route is made too.
        set(x, 13, kSrcConstant10, -1, 155, 1.0f);
        set(x, 14, kSrcConstant50, -1, 155, 1.0f);
    };
    auto sparse = [&](ModuleMatrix& x) {
        for (int k = 0; k < 15; ++k)
            for (int t = 0; t < 4; ++t) set(x, k, -1, -1, 0, 0.5f, t);
        set(x, 1, kSrcEnv1, -1, 2, 0.75f);
        set(x, 0, kSrcConstant50, -1, 159, 1.0f);
    };
    busy(m);
    m.rebuild();
    ASSERT_GT(m.destination(0).routeCount, 1);
    ASSERT_EQ(m.destination(0).routes[0].subModulationCount, 2);
    sparse(m);
    m.rebuild();
    ModuleMatrix fresh;
    fresh.setContext(&context);
    fresh.setBlockSize(kN);
    fresh.mapParameter(kCutoff1, 44, 2);
    fresh.mapParameter(21, 0, 0);
    sparse(fresh);
    fresh.rebuild();
    ASSERT_EQ(fresh.destination(1).routeCount, 1);
    for (int d = 0; d < ModuleMatrix::kDestinations; ++d) {
        const MatrixDestination& a = m.destination(d);
        const MatrixDestination& b = fresh.destination(d);
        ASSERT_EQ(a.active, b.active) << d;
        ASSERT_EQ(a.routeCount, b.routeCount) << d;
        for (int r = 0; r < a.routeCount; ++r) {
            const MatrixRoute& x = a.routes[r];
            const MatrixRoute& y = b.routes[r];
            ASSERT_EQ(x.source, y.source) << d << "/" << r;
            ASSERT_EQ(x.amount, y.amount) << d << "/" << r;
            ASSERT_EQ(x.velocity, y.velocity) << d << "/" << r;
            ASSERT_EQ(x.hasSubModulation, y.hasSubModulation) << d << "/" << r;
            ASSERT_EQ(x.subModulationCount, y.subModulationCount) << d << "/" << r;
            for (int j = 0; j < MatrixRoute::kMaxSubModulations; ++j) {
                ASSERT_EQ(x.sub[j].amount, y.sub[j].amount) << d << "/" << r << "/" << j;
                ASSERT_EQ(x.sub[j].sourceA, y.sub[j].sourceA) << d << "/" << r << "/" << j;
                ASSERT_EQ(x.sub[j].sourceB, y.sub[j].sourceB) << d << "/" << r << "/" << j;
                ASSERT_EQ(x.sub[j].velocity, y.sub[j].velocity) << d << "/" << r << "/" << j;
            }
        }
    }
}

TEST(MatrixRebuild, CountdownDependsOnBlockSize) {
    struct Case {
        int block;
        int rebuildBlock;   // 1-based block whose start rebuilds
    };
    for (Case c : {Case{1024, 2}, Case{128, 5}}) {
        EngineHarness h(44100.0f, c.block);
        h.setParameter(P::slot1_Src1, opt(5));       // slot 1 source 1: Env1
        h.setParameter(P::slot1_Amt1, 0.75f);
        h.setParameter(P::slot1_Trg1, opt(1));       // target Osc1_Amp
        EXPECT_EQ(h.engine().matrixRebuildCountdown, 10);
        int rebuiltAt = 0;
        for (int b = 1; b <= 8 && rebuiltAt == 0; ++b) {
            h.render();
            if (h.engine().getMatrix()->destination(0).active)
                rebuiltAt = b;
        }
        EXPECT_EQ(rebuiltAt, c.rebuildBlock) << c.block;
    }
}

TEST(MatrixRebuild, EveryDestinationRowIsMapped) {
    APlugin engine;
    int mapped = 0;
    for (int p = 0; p < APlugin::kParameters; ++p)
        mapped += engine.getMatrix()->destinationOf(p) != 0 || p == 21;
    EXPECT_EQ(mapped, 153);
}
