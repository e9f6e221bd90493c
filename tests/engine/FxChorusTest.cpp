// The chorus on signals: fixed delays, modulation depth and rate in the spectrum, feedback,
// width, the ensemble mode, the skip test, tail clearing and rate independence.
#include <gtest/gtest.h>

#include "FxTestRig.h"
#include "engine/modules/ModuleFxChorus.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;
using namespace fxtest;
using C = ModuleFxChorus;

namespace {

// Slot -> parameter index, as the engine routes them.
const std::vector<int> kChorusSlots = {259, 258, 260, 261, 262, 263, 264, 265, 266, 708};
constexpr int kWetOption = 129;  // Chr_DryWet

struct ChorusRig : FxRig<C> {
    explicit ChorusRig(float rate = 44100.0f, int block = 256) : FxRig<C>(kChorusSlots, rate, block) {
        // A plain voice: mode "01", no feedback, no modulation, full-range conditioning.
        option(C::kMode, 0);
        set(C::kDelay, 0.5f);
        set(C::kFeedback, 0.5f);
        set(C::kRate, 0.5f);
        set(C::kDepth, 0.0f);
        set(C::kWide, 0.0f);
        set(C::kHicut, 1.0f);
        set(C::kLowcut, 0.0f);
        set(C::kWet, 1.0f);
        set(C::kMute, 0.0f);
    }
};

// (delay curve at 0.5 + 0.01) x 0.040 s: the one voice of mode "01" without modulation.
double fixedDelaySeconds() {
    const double curve = 0.2234 + (0.2578 - 0.2234) * 0.5;  // the delay curve read at 15.5
    return (curve + 0.01) * 0.040;
}

}  // namespace

TEST(FxChorus, ModeOneWithoutModulationIsOneFixedDelayAtEveryRate) {
    for (float rate : {44100.0f, 96000.0f}) {
        ChorusRig rig(rate);
        const int n = int(rate * 0.05);
        Stereo out = rig.run(impulse(n));
        const double expected = fixedDelaySeconds() * rate;
        EXPECT_NEAR(double(argmaxAbs(out.left)), expected, 0.001 * rate) << rate;
        EXPECT_EQ(argmaxAbs(out.left), argmaxAbs(out.right)) << rate;
        // Feedback 0.5 is no feedback: nothing comes back one delay later.
        const long echo = argmaxAbs(out.left);
        EXPECT_LT(peak(std::span<const float>(out.left).subspan(size_t(echo) + size_t(0.5 * expected))), 0.02)
            << rate;
    }
}

TEST(FxChorus, FeedbackRepeatsTheVoiceWithSignFromTheKnob) {
    // fback 1 -> +0.95, fback 0 -> -0.95 (mode "01" keeps gain 1): the second echo follows the
    // first one delay later with that sign.
    for (float fb : {0.0f, 1.0f}) {
        ChorusRig rig;
        rig.set(C::kFeedback, fb);
        Stereo out = rig.run(impulse(4096));
        const long first = argmaxAbs(out.left, 0, 700);
        const long second = argmaxAbs(out.left, first + 200, first + 700);
        EXPECT_NEAR(double(second - first), fixedDelaySeconds() * 44100.0, 3.0);
        const float ratio = out.left[size_t(second)] / out.left[size_t(first)];
        EXPECT_NEAR(ratio, fb > 0.5f ? 0.95f : -0.95f, 0.12f) << fb;
    }
}

TEST(FxChorus, DepthAndRateShowAsSidebandsAtTheLfoRate) {
    // A 300 Hz tone through a modulated delay grows sidebands at 300 +- the LFO rate; the LFO
    // rate table gives 2 Hz at 6/11 and 5 Hz at 8/11.
    const double rate = 44100.0, f0 = 300.0;
    const int n = 3 * 44100;
    auto sidebands = [&](float depth, float rateValue, double lfoHz) {
        ChorusRig rig;
        rig.set(C::kDepth, depth);
        rig.set(C::kRate, rateValue);
        Stereo out = rig.run(sine(f0, rate, n));
        std::span<const float> tail(out.left.data() + 44100, size_t(n - 44100));
        return std::pair{amplitudeAt(tail, f0 + lfoHz, rate), amplitudeAt(tail, f0 + 1.5 * lfoHz, rate)};
    };
    const auto still = sidebands(0.0f, 8.0f / 11.0f, 5.0);
    EXPECT_LT(still.first, 0.002);
    const auto at5 = sidebands(0.4f, 8.0f / 11.0f, 5.0);
    EXPECT_GT(at5.first, 0.02);
    EXPECT_GT(at5.first, 10.0 * at5.second);
    const auto at2 = sidebands(0.4f, 6.0f / 11.0f, 2.0);
    EXPECT_GT(at2.first, 0.02);
    EXPECT_GT(at2.first, 10.0 * at2.second);
    // More depth, stronger sidebands (while the modulation index stays small).
    EXPECT_GT(sidebands(0.3f, 8.0f / 11.0f, 5.0).first, 1.5 * sidebands(0.15f, 8.0f / 11.0f, 5.0).first);
}

TEST(FxChorus, PerVoiceLfosRunAtTheirRateFactors) {
    // Mode "05" runs its three voices at 0.5, 0.75 and 1 times the rate value: at 8/11 the
    // table gives 5 Hz for the last voice and, at 6/11, 2 Hz for the middle one. Mode "03" has
    // the same voices on one shared 5 Hz LFO.
    const double rate = 44100.0, f0 = 300.0;
    const int n = 3 * 44100;
    auto spectrum = [&](int mode) {
        ChorusRig rig;
        rig.option(C::kMode, mode);
        rig.set(C::kDepth, 0.3f);
        rig.set(C::kRate, 8.0f / 11.0f);
        Stereo out = rig.run(sine(f0, rate, n));
        std::span<const float> tail(out.left.data() + 44100, size_t(n - 44100));
        return std::vector<double>{amplitudeAt(tail, f0 + 5.0, rate), amplitudeAt(tail, f0 + 2.0, rate),
                                   amplitudeAt(tail, f0 + 3.5, rate)};
    };
    const auto perVoice = spectrum(4), shared = spectrum(2);
    EXPECT_GT(perVoice[0], 0.01);
    EXPECT_GT(perVoice[1], 0.01);
    EXPECT_GT(perVoice[0], 4.0 * perVoice[2]);
    EXPECT_GT(shared[0], 0.01);
    EXPECT_LT(shared[1], 0.25 * perVoice[1]);
}

TEST(FxChorus, WideOffsetsTheRightSide) {
    for (int mode : {0, 3, 5, 6}) {
        ChorusRig narrow, wide;
        for (ChorusRig* r : {&narrow, &wide}) {
            r->option(C::kMode, mode);
            r->set(C::kDepth, 0.7f);
            r->set(C::kRate, 0.6f);
        }
        wide.set(C::kWide, 1.0f);
        const auto in = noise(8192);
        Stereo a = narrow.run(in), b = wide.run(in);
        EXPECT_EQ(a.left, a.right) << mode;
        EXPECT_GT(rms(b.left) + rms(b.right), 0.01) << mode;
        double diff = 0.0;
        for (size_t i = 0; i < b.left.size(); ++i) diff += std::fabs(b.left[i] - b.right[i]);
        EXPECT_GT(diff / double(b.left.size()), 0.005) << mode;
    }
}

TEST(FxChorus, EveryModeStaysFiniteAndDeterministicAtExtremes) {
    // Modes 0-6 and an index beyond the list (read as "J8"), with full feedback either way.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 42}) {
        for (float fb : {0.0f, 1.0f}) {
            ChorusRig a, b;
            for (ChorusRig* r : {&a, &b}) {
                r->option(C::kMode, mode);
                r->set(C::kFeedback, fb);
                r->set(C::kDepth, 1.0f);
                r->set(C::kRate, 1.0f);
                r->set(C::kWide, 1.0f);
                r->set(C::kDelay, 1.0f);
                r->set(C::kLowcut, 0.35f);
            }
            auto in = noise(20000);
            for (size_t i = 15000; i < in.size(); ++i) in[i] = 0.0f;  // then a tail of silence
            Stereo x = a.run(in), y = b.run(in);
            EXPECT_TRUE(allFinite(x.left) && allFinite(x.right)) << mode;
            EXPECT_EQ(countSubnormals(x.left) + countSubnormals(x.right), 0u) << mode;
            EXPECT_EQ(x.left, y.left) << mode;
            EXPECT_EQ(x.right, y.right) << mode;
            EXPECT_LT(peak(x.left), 50.0) << mode;
        }
    }
    ChorusRig j8, beyond;
    j8.option(C::kMode, 6);
    beyond.option(C::kMode, 9);
    const auto in = noise(4096);
    EXPECT_EQ(j8.run(in).left, beyond.run(in).left);
}

TEST(FxChorus, EnsembleOutputLowpassFollowsHicut) {
    auto highShare = [](float hicut) {
        ChorusRig rig;
        rig.option(C::kMode, 6);
        rig.set(C::kHicut, hicut);
        rig.set(C::kDepth, 0.0f);
        Stereo out = rig.run(sine(8000.0, 44100.0, 16384));
        return rms(std::span<const float>(out.left).subspan(8192));
    };
    EXPECT_LT(highShare(0.3f), 0.1 * highShare(1.0f));
}

TEST(FxChorus, SkipTestPassesTheBlockAndFreezesTheState) {
    const auto in = noise(2048);
    // Wet 0 without a route, and mute with wet 1: bit-identical.
    {
        ChorusRig rig;
        rig.set(C::kWet, 0.0f);
        EXPECT_EQ(rig.run(in).left, in);
        rig.set(C::kWet, 1.0f);
        rig.set(C::kMute, 1.0f);
        Stereo out = rig.run(in);
        EXPECT_EQ(out.left, in);
        EXPECT_EQ(out.right, in);
    }
    // A skipped stretch leaves lines, phases and filters as they were: afterwards the module
    // continues exactly like one that never saw the skipped blocks.
    {
        ChorusRig skipped, straight;
        for (ChorusRig* r : {&skipped, &straight}) r->set(C::kDepth, 0.6f);
        skipped.run(in);
        straight.run(in);
        skipped.set(C::kMute, 1.0f);
        skipped.run(noise(4096, 0.5f, 99));
        skipped.set(C::kMute, 0.0f);
        EXPECT_EQ(skipped.run(in).left, straight.run(in).left);
    }
    // A matrix route to the wet parameter runs the chorus with the knob at 0.
    {
        ChorusRig rig;
        rig.set(C::kWet, 0.0f);
        rig.routeConstant(kWetOption);
        EXPECT_NE(rig.run(in).left, in);
    }
}

TEST(FxChorus, ClearTailSilencesTheLines) {
    ChorusRig rig;
    rig.set(C::kFeedback, 1.0f);
    rig.run(noise(4096));
    std::vector<float> silence(1024, 0.0f);
    Stereo ringing = rig.run(silence);
    EXPECT_GT(rms(ringing.left), 0.01);
    rig.fx().clearTail();
    Stereo after = rig.run(silence);
    EXPECT_EQ(after.left, silence);
    EXPECT_EQ(after.right, silence);
}

TEST(FxChorus, ConditioningFiltersStayStableAtLowRates) {
    // Below 44.1 kHz the scaled state-variable coefficients are held where the filters are
    // stable; full hicut on loud noise must neither blow up nor go quiet.
    for (float rate : {22050.0f, 32000.0f}) {
        ChorusRig rig(rate);
        rig.set(C::kLowcut, 1.0f);
        Stereo out = rig.run(noise(int(rate)));
        EXPECT_TRUE(allFinite(out.left)) << rate;
        EXPECT_LT(peak(out.left), 5.0) << rate;
    }
}

TEST(FxChorus, OutputDoesNotDependOnTheBlockPartition) {
    // Lines, phases and filter states carry across blocks: short, uneven and long blocks give
    // the same samples.
    const auto in = noise(6000);
    for (int mode : {0, 4, 5, 6}) {
        ChorusRig small(44100.0f, 64), large(44100.0f, 1000);
        for (ChorusRig* rp : {&small, &large}) {
            ChorusRig& r = *rp;
            r.option(C::kMode, mode);
            r.set(C::kDepth, 0.7f);
            r.set(C::kRate, 0.7f);
            r.set(C::kWide, 0.6f);
            r.set(C::kFeedback, 0.8f);
        }
        Stereo a = small.run(in), b = large.run(in);
        EXPECT_EQ(a.left, b.left) << mode;
        EXPECT_EQ(a.right, b.right) << mode;
    }
}
