// The compressor: the skip rule, band gains at a tiny amount, gain reduction against input level
// per band, the attack and release of the band stages, and rate independence.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OutputEffectRig.h"
#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/fx/compressor/CompressorBandStage.h"
#include "engine/fx/compressor/CompressorComponent.h"
#include "engine/modules/ModuleFxCompressor.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

constexpr int kAmount = P::x_comp;   // "x-comp"

struct CompRig {
    explicit CompRig(float amount, float rate = 44100.0f, int block = 256) : rig(rate, block) {
        rig.set(kAmount, amount);
        rig.compressor().amount.jumpTo(amount);
    }
    void process(std::vector<float>& l, std::vector<float>& r) {
        rig.run(l, r, [this](int n, float* a, float* b) { rig.compressor().processStereo(n, a, b); });
    }
    OutputEffectRig rig;
};

// Steady output amplitude of a sine through the compressor (the last quarter measured).
double outputAmplitude(float amount, double hz, double amplitude, float rate = 44100.0f) {
    CompRig c(amount, rate);
    const int n = int(rate * 1.0);
    auto l = sineWave(hz, rate, n, amplitude), r = l;
    c.process(l, r);
    std::span<const float> tail(l.data() + 3 * n / 4, size_t(n / 4));
    return amplitudeAt(tail, hz, rate);
}

// A band stage fed a constant level on both channels at amount curve value c, for n samples;
// returns the last output sample of the left channel.
struct StageRun {
    explicit StageRun(int stage, float rate = 44100.0f) : settings(CompressorComponent::kStageSettings[stage]), rate(rate) {
        s.prepare(rate, settings);
    }
    float run(float level, int n, float c = 1.0f) {
        std::vector<float> l(size_t(n), level), r(size_t(n), level), curve(size_t(n), c);
        s.process(n, settings, curve.data(), 0.01f * 44100.0f / rate, l.data(), r.data());
        return l.back();
    }
    CompressorBandStage s;
    CompressorStageSettings settings;
    float rate;
};

}  // namespace

TEST(FxCompressor, AmountZeroSkipsUntouchedAndHoldsTheState) {
    const auto input = whiteNoise(4096, 0.5, 17);
    {   // Even a matrix route to x-comp does not start it.
        CompRig c(0.0f);
        c.rig.routeConstantTo(kAmount);
        auto l = input, r = input;
        c.process(l, r);
        EXPECT_EQ(l, input);
        EXPECT_EQ(r, input);
    }
    auto run = [&](bool withPause) {
        CompRig c(0.8f);
        auto l = input, r = input;
        c.process(l, r);
        if (withPause) {
            c.rig.set(kAmount, 0.0f);
            auto pl = input, pr = input;
            c.process(pl, pr);
            EXPECT_EQ(pl, input);
            c.rig.set(kAmount, 0.8f);
        }
        auto tl = sineWave(300.0, 44100.0, 4096, 0.2), tr = tl;
        c.process(tl, tr);
        return tl;
    };
    EXPECT_EQ(run(true), run(false));
}

TEST(FxCompressor, TinyAmountSumsTheBandsWithTheirFixedGains) {
    struct Case {
        double hz;
        double gain;   // upward pre-gain x downward makeup x 0.25 of the band
    };
    for (Case c : {Case{40.0, 2.455761 * 6.821032 * 0.25}, Case{700.0, 2.455761 * 2.927525 * 0.25},
                   Case{8000.0, 2.819701 * 3.06538 * 0.25}}) {
        // The crossover costs a little level even inside a band.
        EXPECT_NEAR(ratioDb(outputAmplitude(0.0005f, c.hz, 0.01), 0.01), ratioDb(c.gain, 1.0), 0.7) << c.hz;
        // Linear: the same gain 20 and 40 dB down.
        const double loud = outputAmplitude(0.0005f, c.hz, 0.1) / 0.1;
        const double quiet = outputAmplitude(0.0005f, c.hz, 0.001) / 0.001;
        EXPECT_NEAR(ratioDb(quiet, loud), 0.0, 0.1) << c.hz;
    }
}

TEST(FxCompressor, EveryBandSqueezesItsDynamicRange) {
    for (double hz : {40.0, 700.0, 8000.0}) {
        double previousLoud = 1e9;
        for (float amount : {0.0005f, 0.5f, 1.0f}) {
            const double quiet = outputAmplitude(amount, hz, 0.01), loud = outputAmplitude(amount, hz, 1.0);
            const double range = ratioDb(loud, quiet);   // 40 dB in
            if (amount > 0.4f)
                EXPECT_LT(range, amount > 0.9f ? 10.0 : 25.0) << hz << " " << amount;
            else
                EXPECT_NEAR(range, 40.0, 0.5) << hz;
            EXPECT_LT(loud, previousLoud) << hz << " " << amount;   // more amount, more reduction
            previousLoud = loud;
            // Louder in is never quieter out.
            EXPECT_GT(loud, outputAmplitude(amount, hz, 0.1)) << hz << " " << amount;
        }
        // Quiet material is raised: at full amount far above the tiny-amount gain.
        EXPECT_GT(outputAmplitude(1.0f, hz, 0.001), 2.0 * outputAmplitude(0.0005f, hz, 0.001)) << hz;
    }
}

TEST(FxCompressor, TheBandsTogetherGiveTheSamplesOfEachStageRunAlone) {
    // The component runs the three bands' stages side by side; run one stage at a time from the
    // same state on the same band signals, each stage gives the very same samples. Amounts swept
    // through the curve (and a level swept from silence to loud) reach both branches of both
    // stage kinds.
    constexpr int n = 512;
    for (float rate : {44100.0f, 22050.0f}) {
        EngineContext context;
        context.sampleRate = rate;
        context.blockSize = n;
        ASSERT_TRUE(context.allocateArena());
        CompressorComponent comp;
        comp.context = &context;
        comp.setBlockSize(n);
        std::vector<float> amount(n);
        for (int i = 0; i < n; ++i) amount[i] = float(i) / float(n - 1);
        const auto noise = whiteNoise(4 * n, 1.0, 5);
        for (int block = 0; block < 4; ++block) {
            std::vector<float> l(noise.begin() + block * n, noise.begin() + (block + 1) * n), r(n);
            for (int i = 0; i < n; ++i) {
                l[i] *= float(block * n + i) / float(4 * n);
                r[i] = 0.5f * l[i] + (i % 7 == 0 ? 0.3f : 0.0f);
            }
            // The reference, from copies of the component's filters and stages as they stand.
            Biquad low[2] = {comp.lowPass[0], comp.lowPass[1]}, high[2] = {comp.highPass[0], comp.highPass[1]};
            Biquad mid[4] = {comp.midHighPass[0], comp.midHighPass[1], comp.midLowPass[0], comp.midLowPass[1]};
            CompressorBandStage stages[CompressorComponent::kStages];
            for (int s = 0; s < CompressorComponent::kStages; ++s) stages[s] = comp.stages[s];
            comp.process(n, rate, 44100.0f / rate, l.data(), r.data(), amount.data());
            if (block == 0) continue;  // the first block designs the filters
            std::vector<float> inL(noise.begin() + block * n, noise.begin() + (block + 1) * n), inR(n);
            for (int i = 0; i < n; ++i) {
                inL[i] *= float(block * n + i) / float(4 * n);
                inR[i] = 0.5f * inL[i] + (i % 7 == 0 ? 0.3f : 0.0f);
            }
            std::vector<float> bandL[3] = {inL, inL, inL}, bandR[3] = {inR, inR, inR};
            Biquad* lowChain[2] = {&low[0], &low[1]};
            Biquad* highChain[2] = {&high[0], &high[1]};
            Biquad* midChain[4] = {&mid[0], &mid[1], &mid[2], &mid[3]};
            Biquad::runCascade(lowChain, 2, n, bandL[0].data(), bandR[0].data());
            Biquad::runCascade(midChain, 4, n, bandL[1].data(), bandR[1].data());
            Biquad::runCascade(highChain, 2, n, bandL[2].data(), bandR[2].data());
            std::vector<float> curve = amount;
            lookupTable(curve.data(), CompressorComponent::kAmountCurve, 32, n);
            for (int s = 0; s < CompressorComponent::kStages; ++s) {
                stages[s].prepare(rate, CompressorComponent::kStageSettings[s]);
                stages[s].process(n, CompressorComponent::kStageSettings[s], curve.data(), 0.01f * (44100.0f / rate),
                                  bandL[s / 2].data(), bandR[s / 2].data());
            }
            for (int i = 0; i < n; ++i) {
                const float level = 0.5f * curve[i] + 0.25f;
                ASSERT_EQ(l[i], (bandL[0][i] + bandL[1][i] + bandL[2][i]) * level) << rate << " " << block << " " << i;
                ASSERT_EQ(r[i], (bandR[0][i] + bandR[1][i] + bandR[2][i]) * level) << rate << " " << block << " " << i;
            }
            for (int s = 0; s < CompressorComponent::kStages; ++s) {
                EXPECT_EQ(comp.stages[s].envelope, stages[s].envelope) << s;
                EXPECT_EQ(comp.stages[s].smoothed, stages[s].smoothed) << s;
                EXPECT_EQ(comp.stages[s].detector, stages[s].detector) << s;
            }
        }
    }
}

TEST(FxCompressorStage, StaticGainAgainstTheThreshold) {
    // At amount curve 1 the stage's strength o is its K: upward g = T / ((1 - o) T + e o) below the
    // threshold, downward g = T / ((1 - o) T + s o) above it, and exactly 1 at the threshold.
    for (int stage = 0; stage < CompressorComponent::kStages; ++stage) {
        const CompressorStageSettings& k = CompressorComponent::kStageSettings[stage];
        for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
            StageRun run(stage);
            // The level the detector sees: the pre-gained mean for upward, 0.97 x the sum downward.
            const double seen = ratio * k.threshold;
            const double input = k.upward ? seen / k.preGain : seen / (2.0 * 0.97);
            const float out = run.run(float(input), 44100);
            double g = 1.0;
            if (k.upward && ratio < 1.0)
                g = 1.0 / ((1.0 - k.amountScale) + ratio * k.amountScale);
            if (!k.upward && ratio > 1.0)
                g = 1.0 / ((1.0 - k.amountScale) + ratio * k.amountScale);
            EXPECT_NEAR(out / (input * k.preGain * k.makeup), g, 2e-3 * g) << "stage " << stage << " at " << ratio;
        }
    }
}

TEST(FxCompressorStage, AttackAndReleaseTimes) {
    for (float rate : {44100.0f, 96000.0f}) {
        for (int stage = 0; stage < CompressorComponent::kStages; ++stage) {
            const CompressorStageSettings& k = CompressorComponent::kStageSettings[stage];
            StageRun run(stage, rate);
            const float level = 4.0f * k.threshold / (k.upward ? k.preGain : 1.94f);
            run.run(level, int(rate));   // settled
            if (k.upward) {
                // Release: with the level gone the envelope falls by 1/e in the release time.
                const float start = run.s.envelope;
                int n = 0;
                while (run.s.envelope > start / float(std::exp(1.0)) && n < int(rate)) {
                    run.run(0.0f, 1);
                    ++n;
                }
                EXPECT_NEAR(n / rate * 1000.0, k.releaseMs, 0.05) << stage << " at " << rate;
            } else {
                // Attack: from silence the smoothed envelope reaches 63 % of the level after its
                // smoothing time plus the detector's averaging (about 2.3 ms at every rate).
                StageRun fresh(stage, rate);
                const float target = run.s.smoothed;
                int n = 0;
                while (fresh.s.smoothed < target * (1.0f - float(std::exp(-1.0))) && n < int(rate)) {
                    fresh.run(level, 1);
                    ++n;
                }
                const double ms = n / rate * 1000.0;
                EXPECT_GT(ms, k.smoothingMs) << stage << " at " << rate;
                EXPECT_LT(ms, k.smoothingMs + 3.5) << stage << " at " << rate;
            }
        }
    }
}

TEST(FxCompressor, RatesBehaveAlikeAndTheOutputIsSane) {
    for (double hz : {40.0, 700.0, 8000.0})
        for (double amplitude : {0.003, 0.3})
            EXPECT_NEAR(ratioDb(outputAmplitude(1.0f, hz, amplitude, 96000.0f), outputAmplitude(1.0f, hz, amplitude)),
                        0.0, 0.5)
                << hz << " " << amplitude;
    {   // Silence stays silence, even with the upward stages at their largest gain.
        CompRig c(1.0f);
        std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
        c.process(l, r);
        EXPECT_EQ(peak(l), 0.0);
        EXPECT_EQ(peak(r), 0.0);
    }
    auto wild = [] {
        CompRig c(0.3f, 44100.0f, 100);
        auto l = whiteNoise(44100, 30.0, 31), r = whiteNoise(44100, 0.001, 32);
        for (int at = 0, k = 0; at < 44100; at += 100, ++k) {
            c.rig.set(kAmount, float((k * 13) % 10 + 1) / 10.0f);
            c.rig.compressor().processStereo(std::min(100, 44100 - at), l.data() + at, r.data() + at);
        }
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };
    const auto a = wild(), b = wild();
    EXPECT_TRUE(allFinite(a));
    EXPECT_EQ(countSubnormals(a), 0u);
    EXPECT_EQ(a, b);
}

TEST(FxCompressor, OnsetOfGainReductionTakesTheSameTimeAtEveryRate) {
    // A loud mid-band tone after silence: the level in each millisecond, relative to the settled
    // level, traces the attack; it must not depend on the rate.
    auto attack = [](float rate) {
        CompRig c(1.0f, rate);
        const int n = int(rate * 0.2);
        auto l = sineWave(1000.0, rate, n, 0.5), r = l;
        c.process(l, r);
        const int ms = int(rate / 1000.0f);
        const double settled = rms(std::span<const float>(l).subspan(size_t(n - 20 * ms), size_t(20 * ms)));
        std::vector<double> trace;
        for (int k = 0; k < 30; ++k)
            trace.push_back(ratioDb(rms(std::span<const float>(l).subspan(size_t(k * ms), size_t(ms))), settled));
        return trace;
    };
    const auto a = attack(44100.0f), b = attack(96000.0f);
    EXPECT_GT(a[1], 6.0);   // the first milliseconds pass loud, then the gain comes down
    EXPECT_LT(a[29], 1.0);
    for (size_t k = 1; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], 0.75) << k << " ms";
}
