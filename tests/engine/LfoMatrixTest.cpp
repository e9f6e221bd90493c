#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineHarness.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleExtControl.h"
#include "engine/modules/ModuleLfo.h"
#include "engine/modules/ModulePerfomance.h"

// LFOs, controller rows and macros inside a whole engine, as modulation sources of the matrix.
namespace {

constexpr int kBlock = 256;
constexpr int kMono = 16;

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct EngineRig {
    EngineRig() : h(44100.0f, kBlock) {}
    // Page slot k: source id (-1 none) into destination option value `target` at `amount`.
    void slot(int k, int source, int target, float amount) {
        h.setParameter(P::slot1_Src1 + P::mtx_stride * k, opt(source + 1));
        h.setParameter(P::slot1_Amt1 + P::mtx_stride * k, amount);
        h.setParameter(P::slot1_Trg1 + P::mtx_stride * k, opt(target));
    }
    // LFO1 as a plain rising ramp 0..1 at normalised rate r.
    void rampLfo1(float r) {
        h.setParameter(P::lfo1_rate, r);
        h.setParameter(P::lfo1_form, opt(ModuleLfo::kTri));
        h.setParameter(P::lfo1_morph, 1.0f);
        h.setParameter(P::lfo1_sym, 1.0f);
        h.setParameter(P::lfo1_amp, 1.0f);
    }
    // Renders blocks; the matrix rebuilds a few blocks after slot changes, the smoothers settle.
    void warm(int blocks = 40) {
        for (int b = 0; b < blocks; ++b)
            h.render();
    }
    const float* lfo(int k, int voice) { return h.engine().module(1 + k)->getVoiceOutputs(0)[voice]; }
    ModulePerfomance* perf() { return static_cast<ModulePerfomance*>(h.engine().module(APlugin::kPerfomance)); }
    std::vector<float> lfoRun(int k, int voice, int blocks) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            h.render();
            out.insert(out.end(), lfo(k, voice), lfo(k, voice) + kBlock);
        }
        return out;
    }
    EngineHarness h;
};

double rampFrequency(const std::vector<float>& x) {
    double advance = 0.0;
    for (size_t i = 1; i < x.size(); ++i) {
        double d = static_cast<double>(x[i]) - x[i - 1];
        advance += d < 0.0 ? d + 1.0 : d;
    }
    return advance * 44100.0 / static_cast<double>(x.size() - 1);
}

}  // namespace

TEST(LfoMatrix, LfoReachesADestinationAndIdleLfosStayIdle) {
    EngineRig rig;
    rig.rampLfo1(1.0f);
    rig.slot(0, kSrcLfo1, 217, 1.0f);       // LFO1 -> Mod1 at full amount
    rig.slot(1, kSrcMod1, 144, 0.75f);      // Mod1 -> X-Comp, so that the macros run
    rig.h.beginBlock();
    rig.h.noteOn(0, 60);
    rig.warm();
    ASSERT_EQ(rig.h.engine().matrix->useFlag(kSrcLfo1), 2);
    ASSERT_EQ(rig.h.engine().matrix->useFlag(kSrcLfo1 + 1), 0);
    rig.h.render();
    const float* lfo = rig.lfo(0, kMono);
    const float* mod1 = rig.perf()->getMacroOutputs(0)[kMono];
    ASSERT_NE(mod1, nullptr);
    // Macro 1 stands at 0: its output is the LFO's, sample for sample.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR(mod1[i], lfo[i], 1e-6f) << i;
    EXPECT_GT(*std::max_element(lfo, lfo + kBlock) - *std::min_element(lfo, lfo + kBlock), 0.1f);
    // LFO2 is used by nobody and never rendered.
    const float* idle = rig.lfo(1, kMono);
    EXPECT_EQ(*std::max_element(idle, idle + kBlock), 0.0f);
    EXPECT_EQ(*std::min_element(idle, idle + kBlock), 0.0f);
}

TEST(LfoMatrix, MacroDrivesTheLfoRate) {
    EngineRig rig;
    rig.rampLfo1(0.0f);
    rig.slot(0, kSrcMod1, 82, 1.0f);        // Mod1 -> LFO1_Rate
    rig.slot(1, kSrcLfo1, 144, 0.75f);      // LFO1 -> X-Comp
    rig.h.setParameter(P::macro1, 0.5f);          // macro1
    rig.h.beginBlock();
    rig.h.noteOn(0, 60);
    rig.warm(200);
    EXPECT_NEAR(rampFrequency(rig.lfoRun(0, kMono, 172)), 1.625, 2e-3);   // the rate table at 0.5
    rig.h.setParameter(P::macro1, 10.0f / 11.0f);
    rig.warm(200);
    EXPECT_NEAR(rampFrequency(rig.lfoRun(0, kMono, 172)), 30.0, 0.03);
}

TEST(LfoMatrix, ModWheelReachesTheMatrixSmoothed) {
    EngineRig rig;
    rig.slot(0, kSrcModWheel, 217, 1.0f);   // ModWheel -> Mod1
    rig.slot(1, kSrcMod1, 144, 0.75f);
    rig.h.beginBlock();
    rig.h.noteOn(0, 60);
    rig.warm();
    rig.h.cc(1, 127);                       // the first value is taken at once
    rig.h.render();
    EXPECT_FLOAT_EQ(rig.perf()->getMacroOutputs(0)[kMono][kBlock - 1], 1.0f);
    rig.h.cc(1, 100, 64);                   // then a glide
    rig.h.render();
    const float* mod1 = rig.perf()->getMacroOutputs(0)[kMono];
    const float* row = rig.h.engine().extControl()->rowOutput(0);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(mod1[i], row[i]) << i;
    EXPECT_EQ(mod1[63], 1.0f);
    EXPECT_LT(mod1[64], 1.0f);
    EXPECT_GT(mod1[kBlock - 1], 100.0f / 127.0f);
    for (int i = 1; i < kBlock; ++i)
        ASSERT_LT(std::fabs(mod1[i] - mod1[i - 1]), 0.01f) << i;
}

TEST(LfoMatrix, MonoLfoInAPolyModeIsSharedByAllVoices) {
    EngineRig rig;
    rig.h.setParameter(P::mode, opt(4));          // poly_1
    rig.h.setParameter(P::poly, opt(15));
    rig.h.setParameter(P::lfo1_mono, 1.0f);          // lfo1_mono
    rig.h.setParameter(P::lfo1_phase, 0.03f);         // start phase: a quarter cycle
    rig.rampLfo1(0.5f);
    rig.slot(0, kSrcLfo1, 45, 0.75f);       // LFO1 -> Cutoff_1
    rig.warm(10);
    rig.h.beginBlock();
    rig.h.noteOn(40, 60);
    rig.h.noteOn(90, 64);
    rig.h.render();
    float* const* outs = rig.h.engine().module(1)->getVoiceOutputs(0);
    for (int v = 0; v < 17; ++v)
        EXPECT_EQ(outs[v], outs[kMono]) << v;
    // Voice 16 follows the mono allocator, which restarts the LFO on every note in a poly mode.
    EXPECT_NEAR(outs[kMono][40], 0.25f, 1e-6f);
    EXPECT_GT(outs[kMono][89], 0.25f);
    EXPECT_NEAR(outs[kMono][90], 0.25f, 1e-6f);
}

// A settled, unmodulated macro is read as one value over the block, a gliding one sample by
// sample: either way each sample's result is base + amount x that sample's macro value.
TEST(LfoMatrix, MacroModulatesSampleBySampleWhetherSettledOrGliding) {
    EngineRig rig;
    constexpr int kXComp = P::x_comp;
    rig.slot(0, kSrcMod1, 144, 0.8f);       // Mod1 -> X-Comp
    rig.h.setParameter(P::macro1, 0.3f);
    rig.h.beginBlock();
    rig.h.noteOn(0, 60);
    rig.warm(200);
    ModuleMatrix& m = *rig.h.engine().matrix;
    ASSERT_TRUE(m.hasActiveRoutes(kXComp));
    const float amount = ModuleMatrix::mappedAmount(m.curveModeOf(kXComp), (0.8f - 0.5f) * 2.0f);
    std::vector<float> base(kBlock + 4);
    for (int i = 0; i < kBlock + 4; ++i) base[size_t(i)] = 0.1f + 0.002f * float(i);
    auto check = [&](bool gliding) {
        const float* mod1 = rig.perf()->getMacroOutputs(0)[kMono];
        ASSERT_NE(mod1, nullptr);
        EXPECT_EQ(mod1[0] != mod1[kBlock - 1], gliding);
        const float* out = m.evaluateBlock(kXComp, base.data(), kBlock, kMono);
        for (int i = 0; i < kBlock; ++i) {
            const float x = (0.0f + amount * mod1[i]) + base[size_t(i)];
            ASSERT_EQ(out[i], std::clamp(x, 0.0f, 1.0f)) << (gliding ? "gliding" : "settled") << " at " << i;
        }
    };
    check(false);
    rig.h.setParameter(P::macro1, 0.9f);
    rig.h.render();
    check(true);
    rig.warm(200);
    check(false);
}
