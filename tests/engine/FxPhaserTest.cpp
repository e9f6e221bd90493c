// The phaser on signals: notches placed by phs_freq in Hz at every rate, swept by the LFO,
// stage count, stereo spread, vowel formants, the skip test and sanity.
#include <gtest/gtest.h>

#include <cmath>

#include "FxTestRig.h"
#include "engine/fx/phaser/ComponentPhaser.h"
#include "engine/modules/ModuleFxPhaser.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;
using namespace fxtest;
using P = ModuleFxPhaser;

namespace {

const std::vector<int> kPhaserSlots = {250, 251, 252, 253, 254, 255, 256, 707};
constexpr int kWetOption = 121;  // Phs_DryWet

struct PhaserRig : FxRig<P> {
    explicit PhaserRig(float rate = 44100.0f, int block = 256) : FxRig<P>(kPhaserSlots, rate, block) {
        // A still sweep (depth 0) at phs_freq, no feedback, half wet: notches in the mix.
        option(P::kMode, 1);
        set(P::kFreq, 0.5f);
        set(P::kFeedback, 0.5f);
        set(P::kSpread, 0.0f);
        set(P::kRate, 0.3f);
        set(P::kDepth, 0.0f);
        set(P::kWet, 0.5f);
        set(P::kMute, 0.0f);
    }
};

// Steady-state gain of a settings-fresh phaser for a sine at hz.
template <class Setup>
double gainAt(double hz, float rate, Setup setup) {
    PhaserRig rig(rate);
    setup(rig);
    const int n = int(rate * 0.1);
    Stereo out = rig.run(sine(hz, rate, n));
    return rms(std::span<const float>(out.left).subspan(size_t(n / 2))) / (0.5 / std::sqrt(2.0));
}

// Frequency of the deepest notch on a log grid from 40 Hz to 16 kHz.
template <class Setup>
double notchHz(float rate, Setup setup) {
    double best = 0.0, bestGain = 1e9;
    for (double hz = 40.0; hz < 16000.0; hz *= 1.02) {
        const double g = gainAt(hz, rate, setup);
        if (g < bestGain) bestGain = g, best = hz;
    }
    return best;
}

}  // namespace

TEST(FxPhaser, NotchFollowsFreqInHertzAtEveryRate) {
    // With the sweep held (depth 0), "2_stages" (4 allpass passes, no feedback) mixed half wet
    // has notches where the chain turns the phase by pi; raising phs_freq moves them up, and
    // 96 kHz puts them at the same frequencies as 44.1 kHz.
    const auto at = [](float freq) { return [freq](PhaserRig& r) { r.set(P::kFreq, freq); }; };
    const double low44 = notchHz(44100.0f, at(0.3f)), high44 = notchHz(44100.0f, at(0.6f));
    const double low96 = notchHz(96000.0f, at(0.3f));
    EXPECT_GT(high44, 2.0 * low44);
    EXPECT_NEAR(low96 / low44, 1.0, 0.05);
    // The notch is deep.
    EXPECT_LT(gainAt(low44, 44100.0f, at(0.3f)), 0.1);
}

TEST(FxPhaser, LfoSweepsTheNotchOverTime) {
    // A tone at the held notch passes nearly silent; with depth and a running LFO its level
    // moves up and down as the notch sweeps away and back.
    const auto still = [](PhaserRig& r) { r.set(P::kFreq, 0.3f); };
    const double hz = notchHz(44100.0f, still);
    auto windowLevels = [&](float depth) {
        PhaserRig rig;
        rig.set(P::kFreq, 0.3f);
        rig.set(P::kDepth, depth);
        rig.set(P::kRate, 6.0f / 11.0f);  // 2 Hz
        Stereo out = rig.run(sine(hz, 44100.0, 44100));
        std::vector<double> levels;
        for (size_t at = 4410; at + 1024 <= out.left.size(); at += 1024)
            levels.push_back(rms(std::span<const float>(out.left).subspan(at, 1024)));
        return levels;
    };
    const auto held = windowLevels(0.0f);
    const auto swept = windowLevels(0.9f);
    const auto [hMin, hMax] = std::minmax_element(held.begin(), held.end());
    const auto [sMin, sMax] = std::minmax_element(swept.begin(), swept.end());
    EXPECT_LT(*hMax - *hMin, 0.01);
    EXPECT_GT(*sMax, 5.0 * *sMin);
    EXPECT_GT(*sMax, 0.2);
}

TEST(FxPhaser, StagesSpreadAndFeedbackShapeTheResponse) {
    // "1_stage" runs 2 passes, "6_stages" 12: 2k equal first-order passes mixed with the dry
    // signal leave k notches, spread around the passes' corner.
    auto notchCount = [](int mode) {
        int count = 0;
        double prev2 = 1e9, prev1 = 1e9;
        for (double hz = 30.0; hz < 18000.0; hz *= 1.03) {
            const double g = gainAt(hz, 44100.0f, [mode](PhaserRig& r) {
                r.option(P::kMode, mode);
                r.set(P::kFreq, 0.5f);
            });
            if (prev1 < prev2 && prev1 < g && prev1 < 0.5) ++count;
            prev2 = prev1, prev1 = g;
        }
        return count;
    };
    for (int mode : {0, 2, 5}) EXPECT_EQ(notchCount(mode), mode + 1) << mode;

    // Spread 0: identical sides; spread 1 offsets the right LFO.
    const auto in = noise(8192);
    for (int mode : {3, 7}) {
        PhaserRig same, spread;
        for (PhaserRig* r : {&same, &spread}) {
            r->option(P::kMode, mode);
            r->set(P::kDepth, 0.9f);
            r->set(P::kRate, 0.6f);
        }
        spread.set(P::kSpread, 1.0f);
        Stereo a = same.run(in), b = spread.run(in);
        EXPECT_EQ(a.left, a.right) << mode;
        EXPECT_NE(b.left, b.right) << mode;
    }

    // Feedback 0.5 is none; towards 0 or 1 it sharpens the response (more level change).
    const double plain = gainAt(3000.0, 44100.0f, [](PhaserRig&) {});
    const double fed = gainAt(3000.0, 44100.0f, [](PhaserRig& r) { r.set(P::kFeedback, 1.0f); });
    EXPECT_GT(std::fabs(fed - plain), 0.01);
}

TEST(FxPhaser, VowelModesFollowTheFormantTable) {
    // The formant frequencies at the five vowel positions and the three mode scalings.
    EXPECT_FLOAT_EQ(ComponentPhaser::formantHz(0, 7, 0.0f), 1.5f * 805.0f);
    EXPECT_FLOAT_EQ(ComponentPhaser::formantHz(1, 6, 0.5f), 1.2f * 2300.0f - 100.0f);
    EXPECT_FLOAT_EQ(ComponentPhaser::formantHz(3, 8, 1.0f), 1.5f * 3400.0f + 500.0f);
    EXPECT_NEAR(ComponentPhaser::formantHz(0, 7, 0.125f), 1.5f * (805.0f + 660.0f) / 2.0f, 0.01f);
    // The sweep shape runs from 0 at phase 0 to 1 at 0.5.
    EXPECT_NEAR(ComponentPhaser::shape(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(ComponentPhaser::shape(0.5f), 1.0f, 1e-3f);
    EXPECT_NEAR(ComponentPhaser::shape(0.25f), 0.5f, 0.01f);

    // The three vowel modes colour noise differently, and each is finite.
    const auto in = noise(16384);
    std::vector<std::vector<float>> outs;
    for (int mode : {6, 7, 8}) {
        PhaserRig rig;
        rig.option(P::kMode, mode);
        rig.set(P::kWet, 1.0f);
        Stereo out = rig.run(in);
        EXPECT_TRUE(allFinite(out.left)) << mode;
        EXPECT_GT(rms(out.left), 0.01) << mode;
        outs.push_back(out.left);
    }
    EXPECT_NE(outs[0], outs[1]);
    EXPECT_NE(outs[1], outs[2]);
}

TEST(FxPhaser, SkipTestPassesTheBlockAndFreezesTheState) {
    const auto in = noise(2048);
    PhaserRig rig;
    rig.set(P::kWet, 0.0f);
    EXPECT_EQ(rig.run(in).left, in);
    rig.set(P::kWet, 1.0f);
    rig.set(P::kMute, 1.0f);
    EXPECT_EQ(rig.run(in).right, in);

    // A muted stretch freezes the LFO and the allpass states.
    PhaserRig skipped, straight;
    for (PhaserRig* r : {&skipped, &straight}) {
        r->set(P::kDepth, 0.9f);
        r->set(P::kRate, 0.7f);
        r->set(P::kFeedback, 0.9f);
    }
    skipped.run(in);
    straight.run(in);
    skipped.set(P::kMute, 1.0f);
    skipped.run(noise(5000, 0.5f, 7));
    skipped.set(P::kMute, 0.0f);
    EXPECT_EQ(skipped.run(in).left, straight.run(in).left);

    // A route to the wet parameter runs the phaser with the knob at 0.
    PhaserRig routed;
    routed.set(P::kWet, 0.0f);
    routed.routeConstant(kWetOption);
    EXPECT_NE(routed.run(in).left, in);
}

TEST(FxPhaser, StaysFiniteAndDeterministicInEveryMode) {
    for (int mode = 0; mode <= 8; ++mode) {
        for (float fb : {0.0f, 1.0f}) {
            PhaserRig a, b;
            for (PhaserRig* r : {&a, &b}) {
                r->option(P::kMode, mode);
                r->set(P::kFeedback, fb);
                r->set(P::kDepth, 1.0f);
                r->set(P::kRate, 1.0f);
                r->set(P::kSpread, 1.0f);
                r->set(P::kFreq, 0.2f);
                r->set(P::kWet, 1.0f);
            }
            auto in = noise(12000);
            for (size_t i = 6000; i < in.size(); ++i) in[i] = 0.0f;
            Stereo x = a.run(in), y = b.run(in);
            EXPECT_TRUE(allFinite(x.left) && allFinite(x.right)) << mode;
            EXPECT_EQ(countSubnormals(x.left) + countSubnormals(x.right), 0u) << mode;
            EXPECT_LT(peak(x.left), 50.0) << mode;
            EXPECT_EQ(x.left, y.left) << mode;
        }
    }
}

TEST(FxPhaser, OutputDoesNotDependOnTheBlockPartition) {
    // Lines, phases and filter states carry across blocks: short, uneven and long blocks give
    // the same samples.
    const auto in = noise(6000);
    for (int mode : {0, 5, 7}) {
        PhaserRig small(44100.0f, 64), large(44100.0f, 1000);
        for (PhaserRig* rp : {&small, &large}) {
            PhaserRig& r = *rp;
            r.option(P::kMode, mode);
            r.set(P::kDepth, 0.9f);
            r.set(P::kRate, 0.8f);
            r.set(P::kSpread, 0.7f);
            r.set(P::kFeedback, 0.9f);
        }
        Stereo a = small.run(in), b = large.run(in);
        EXPECT_EQ(a.left, b.left) << mode;
        EXPECT_EQ(a.right, b.right) << mode;
    }
}
