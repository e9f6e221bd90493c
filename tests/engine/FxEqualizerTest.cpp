// The equaliser: band gains at their frequencies, transparency and the power switch, matrix
// modulation of a band, the warm and soft treatments, the master stage's volume, soft clip and
// boost, at 44.1 and 96 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

#include "OutputEffectRig.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/eq/EqualizerTables.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "support/EveryInstructionSet.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

enum : int {
    kVolume = P::volume, kPower = P::eq_power, kLowFrequency = P::eq_low_frq, kWarm = P::warm, kBoost = P::boost,
    kSoft = P::soft,
};

struct EqRig {
    explicit EqRig(float rate = 44100.0f, int block = 256) : rig(rate, block) {}
    ModuleFxEqualizer& eq() { return rig.equalizer(); }
    // Sets a smoothed parameter and skips its glide.
    void setNow(int index, float value) {
        rig.set(index, value);
        for (int slot = ModuleFxEqualizer::kLowFrequency; slot < ModuleFxEqualizer::kSlots; ++slot)
            if (eq().registeredParameter(slot) == index)
                eq().smoothers[slot - ModuleFxEqualizer::kLowFrequency].jumpTo(value);
    }
    template <int Stage>
    void process(std::vector<float>& l, std::vector<float>& r) {
        rig.run(l, r, [this](int n, float* a, float* b) {
            if constexpr (Stage == 1) eq().processStage1(n, a, b);
            if constexpr (Stage == 2) eq().processStage2(n, a, b);
            if constexpr (Stage == 3) eq().processStage3(n, a, b);
        });
    }
    void chain(std::vector<float>& l, std::vector<float>& r) {
        rig.run(l, r, [this](int n, float* a, float* b) {
            eq().processStage1(n, a, b);
            eq().processStage2(n, a, b);
            eq().processStage3(n, a, b);
        });
    }
    OutputEffectRig rig;
};

// Steady-state gain in dB of a stage at one frequency (amplitude 0.1, second half measured).
template <int Stage>
double gainDb(EqRig& e, double hz) {
    const int n = int(e.rig.rate * 0.75);
    auto l = sineWave(hz, e.rig.rate, n, 0.1), r = l;
    e.process<Stage>(l, r);
    std::span<const float> tail(l.data() + n / 2, size_t(n / 2));
    return ratioDb(amplitudeAt(tail, hz, e.rig.rate), 0.1);
}

// The frequency map's table read by hand: 440 x 2^((i - 53) / 12) Hz at position 119 x value.
double mappedHz(double value) {
    const double p = 119.0 * value;
    const int i = int(p);
    const double a = 440.0 * std::pow(2.0, (i - 53) / 12.0), b = 440.0 * std::pow(2.0, (i - 52) / 12.0);
    return a + (b - a) * (p - i);
}

}  // namespace

TEST(FxEqualizer, BandGainsAtTheirFrequencies) {
    struct Case {
        const char* what;
        int band;          // 0 low shelf, 1 peak, 2 high shelf
        float frequency;   // knob values
        float q;
        float gain;
        double probeHz;    // 0: the band's own frequency
        double expectedDb;
        double tolerance;
    };
    // Cookbook filters: a peak has its full gain at its centre, a shelf half of it (in dB) at its
    // corner and the full gain far inside the shelf.
    const Case cases[] = {
        {"peak +12.28 dB", 1, 0.5f, 0.45f, 0.75f, 0.0, 12.2802, 0.1},
        {"peak -20 dB", 1, 0.5f, 0.9f, 0.0f, 0.0, -20.0, 0.1},
        {"peak leaves far bands", 1, 0.5f, 0.9f, 0.0f, 8000.0, 0.0, 0.3},
        {"low shelf corner", 0, 0.4f, 0.72f, 1.0f, 0.0, 10.0, 0.1},
        {"low shelf inside", 0, 0.4f, 0.72f, 1.0f, 25.0, 20.0, 0.5},
        {"low shelf above", 0, 0.4f, 0.72f, 1.0f, 6000.0, 0.0, 0.3},
        {"high shelf corner", 2, 0.75f, 0.72f, 0.0f, 0.0, -10.0, 0.1},
        {"high shelf below", 2, 0.75f, 0.72f, 0.0f, 150.0, 0.0, 0.3},
        {"gain knob 0.6", 1, 0.6f, 0.5f, 0.6f, 0.0, 4.261 + (5.9182 - 4.261) * 0.6, 0.1},
    };
    for (float rate : {44100.0f, 96000.0f}) {
        for (const Case& c : cases) {
            EqRig e(rate);
            e.rig.set(kPower, 1.0f);
            for (int band = 0; band < 3; ++band) {
                const bool on = band == c.band;
                e.setNow(kLowFrequency + 3 * band, on ? c.frequency : 0.5f);
                e.setNow(kLowFrequency + 3 * band + 1, on ? c.q : 0.5f);
                e.setNow(kLowFrequency + 3 * band + 2, on ? c.gain : 0.5f);
            }
            const double hz = c.probeHz > 0.0 ? c.probeHz : mappedHz(c.frequency);
            EXPECT_NEAR(gainDb<1>(e, hz), c.expectedDb, c.tolerance) << c.what << " at " << rate;
        }
    }
}

TEST(FxEqualizer, CentredGainsAreTransparentAndPowerOffHoldsTheBands) {
    const auto input = whiteNoise(4096, 0.5, 9);
    {   // Every gain at 0.5: 0 dB shelves and peak, whatever the frequencies and Qs.
        EqRig e;
        e.rig.set(kPower, 1.0f);
        e.setNow(kLowFrequency, 0.1f);
        e.setNow(kLowFrequency + 4, 0.9f);
        auto l = input, r = input;
        e.process<1>(l, r);
        // Only rounding noise is left (the low shelf's poles sit close to z = 1).
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_NEAR(l[i], input[i], 1e-4f) << i;
    }
    // Power off: untouched; the band filters resume from where they stopped.
    auto run = [&](bool withOffStretch) {
        EqRig e;
        e.rig.set(kPower, 1.0f);
        e.setNow(kLowFrequency + 5, 1.0f);   // mid +20 dB: a long-ringing state
        auto l = input, r = input;
        e.process<1>(l, r);
        if (withOffStretch) {
            e.rig.set(kPower, 0.0f);
            auto ol = input, orr = input;
            e.process<1>(ol, orr);
            EXPECT_EQ(ol, input);
            EXPECT_EQ(orr, input);
            e.rig.set(kPower, 1.0f);
        }
        std::vector<float> tl(2048, 0.0f), tr(2048, 0.0f);
        e.process<1>(tl, tr);
        return tl;
    };
    const auto resumed = run(true), plain = run(false);
    EXPECT_EQ(resumed, plain);
    EXPECT_GT(rms(plain), 1e-4);
}

// 0 dB bands are transparent to well below what a 24-bit file resolves, for every corner and
// Q, at every rate: a low shelf's poles sit close to z = 1 and amplify rounding noise.
TEST(FxEqualizer, ZeroDecibelBandsAreTransparentAtEveryRate) {
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 384000.0f}) {
        const auto input = whiteNoise(int(rate / 2), 0.9, 5);
        for (float frequency : {0.0f, 0.2f, 0.6f, 1.0f}) {
            for (float q : {0.0f, 0.5f, 1.0f}) {
                EqRig e(rate);
                e.rig.set(kPower, 1.0f);
                for (int band = 0; band < 3; ++band) {
                    e.setNow(kLowFrequency + 3 * band, frequency);
                    e.setNow(kLowFrequency + 3 * band + 1, q);
                }
                auto l = input, r = input;
                e.process<1>(l, r);
                double worst = 0.0;
                for (size_t i = 0; i < l.size(); ++i)
                    worst = std::max(worst, double(std::fabs(l[i] - input[i])));
                EXPECT_LT(worst, 1e-5) << rate << " Hz, frequency " << frequency << ", Q " << q;
            }
        }
    }
}

// Corners that move on every sample (here gliding to new knob values) with the gains at 0 dB
// pass the signal bit for bit; a band with gain still filters while it moves.
TEST(FxEqualizer, MovingCornersOfZeroDecibelBandsPassTheSignalUnchanged) {
    const auto input = whiteNoise(8192, 0.5, 3);
    for (float rate : {44100.0f, 384000.0f}) {
        EqRig e(rate);
        e.rig.set(kPower, 1.0f);
        for (int band = 0; band < 3; ++band) {
            // Low corners and the highest Q: the low shelf's poles sit closest to z = 1, where
            // running the 0 dB section would leave amplified rounding noise.
            e.setNow(kLowFrequency + 3 * band + 1, 1.0f);
            e.setNow(kLowFrequency + 3 * band, 0.0f);
            e.rig.set(kLowFrequency + 3 * band, 0.05f);  // glides over the run
        }
        auto l = input, r = input;
        e.process<1>(l, r);
        EXPECT_EQ(l, input) << rate;
        EXPECT_EQ(r, input) << rate;
    }
    EqRig e;
    e.rig.set(kPower, 1.0f);
    e.setNow(kLowFrequency + 5, 0.8f);                   // mid band boosted
    e.setNow(kLowFrequency + 3, 0.3f);
    e.rig.set(kLowFrequency + 3, 0.7f);
    auto l = input, r = input;
    e.process<1>(l, r);
    EXPECT_NE(l, input);
    EXPECT_GT(rms(l), 1.2 * rms(input));
}

TEST(FxEqualizer, MatrixModulatesABandPerSample) {
    EqRig e;
    e.rig.set(kPower, 1.0f);
    e.setNow(kLowFrequency + 3, 0.5f);       // mid frequency
    e.setNow(kLowFrequency + 5, 0.5f);       // mid gain knob at 0 dB
    EXPECT_NEAR(gainDb<1>(e, mappedHz(0.5)), 0.0, 0.05);
    e.rig.routeConstantTo(kLowFrequency + 5);  // + 1 x Constant_50%: the gain value reaches 1
    EXPECT_NEAR(gainDb<1>(e, mappedHz(0.5)), 20.0, 0.1);
}

TEST(FxEqualizer, WarmLiftsTheBassAndBlocksDcSoftRollsOffTheTop) {
    for (float rate : {44100.0f, 96000.0f}) {
        EqRig warm(rate);
        warm.rig.set(kSoft, 0.0f);
        warm.rig.set(kWarm, 1.0f);
        EXPECT_GT(gainDb<2>(warm, 60.0), 3.0) << rate;
        EXPECT_NEAR(gainDb<2>(warm, 3000.0), 0.0, 0.1) << rate;
        std::vector<float> l(size_t(rate), 0.5f), r = l;   // one second of DC
        warm.process<2>(l, r);
        EXPECT_LT(std::fabs(l.back()), 0.005f) << rate;

        EqRig soft(rate);
        soft.rig.set(kWarm, 0.0f);
        soft.rig.set(kSoft, 1.0f);
        EXPECT_NEAR(gainDb<2>(soft, 500.0), 0.0, 0.1) << rate;
        EXPECT_LT(gainDb<2>(soft, 18000.0), -6.0) << rate;

        EqRig neither(rate);
        neither.rig.set(kWarm, 0.0f);
        auto input = whiteNoise(2048, 0.5, 4), nl = input, nr = input;
        neither.process<2>(nl, nr);
        EXPECT_EQ(nl, input);
    }
}

TEST(FxEqualizer, MasterVolumeSoftClipAndBoost) {
    struct Case {
        float volume;
        bool boost;
        double amplitude;
        double expectedGain;   // small signals: 0.5426 x volume (x 2 with boost)
    };
    for (Case c : {Case{0.5f, true, 0.1, 0.5426}, Case{1.0f, false, 0.5, 0.5426}, Case{0.25f, true, 1.0, 0.2713},
                   Case{0.8f, true, 1.1, 0.8682}}) {
        EqRig e;
        e.rig.set(kBoost, c.boost ? 1.0f : 0.0f);
        e.setNow(kVolume, c.volume);
        auto l = sineWave(1000.0, 44100.0, 8192, c.amplitude), r = l;
        e.process<3>(l, r);
        EXPECT_NEAR(peak(l) / c.amplitude, c.expectedGain, 0.002 * c.expectedGain / 0.27)
            << c.volume << " " << c.boost << " " << c.amplitude;
    }
    // Beyond |x| = 0.921 / volume the curve bends and never passes 1 (2 with boost).
    for (bool boost : {false, true}) {
        EqRig e;
        e.rig.set(kBoost, boost ? 1.0f : 0.0f);
        e.setNow(kVolume, 1.0f);
        for (double amplitude : {1.5, 3.0, 100.0}) {
            auto l = sineWave(1000.0, 44100.0, 4096, amplitude), r = l;
            e.process<3>(l, r);
            const double limit = boost ? 2.0 : 1.0;
            EXPECT_LE(peak(l), limit) << amplitude;
            EXPECT_LT(peak(l), 0.5426 * amplitude * limit) << amplitude;
            if (amplitude > 10.0) {
                EXPECT_NEAR(peak(l), limit, 1e-6) << amplitude;
            }
        }
    }
    {   // Volume 0: silence.
        EqRig e;
        e.setNow(kVolume, 0.0f);
        auto l = whiteNoise(1024, 2.0, 5), r = l;
        e.process<3>(l, r);
        EXPECT_EQ(peak(l), 0.0);
        EXPECT_EQ(peak(r), 0.0);
    }
}

TEST(FxEqualizer, MasterStageGivesTheCurveReadOnEveryInstructionSet) {
    // The lane kernel against the scalar curve read, bit for bit, at the edges of the curve,
    // past them, at NaN and infinities, with a length that leaves a partial vector.
    const float specials[] = {0.0f, -0.0f, 2.5f, -2.5f, 1.0e30f, -1.0e30f, INFINITY, -INFINITY, NAN, 0.05f, -0.05f};
    const int n = 101;
    std::vector<float> left(n), right(n), volume(n);
    for (int i = 0; i < n; ++i) {
        left[size_t(i)] = i < 11 ? specials[i] : 6.0f * std::sin(0.3f * float(i));
        right[size_t(i)] = i < 11 ? specials[10 - i] : float(i - 50) * 0.11f;
        volume[size_t(i)] = i % 7 == 0 ? 0.0f : 0.1f * float(i % 13);
    }
    onEveryInstructionSet([&] {
        for (const float gain : {1.0f, 2.0f}) {
            std::vector<float> l = left, r = right;
            fxkernels::softClipStage(n, volume.data(), gain, l.data(), r.data());
            for (int i = 0; i < n; ++i) {
                const float drive = 0.2f * volume[size_t(i)];
                const float el = softClip(drive * left[size_t(i)] + 0.5f) * gain;
                const float er = softClip(drive * right[size_t(i)] + 0.5f) * gain;
                ASSERT_EQ(std::bit_cast<uint32_t>(l[size_t(i)]), std::bit_cast<uint32_t>(el)) << "left " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(r[size_t(i)]), std::bit_cast<uint32_t>(er)) << "right " << i;
            }
        }
    });
}

TEST(FxEqualizer, InitPatchChainGainAndSanity) {
    // Warm and boost on, soft off, volume 0.5: -5.3 dB plus the warm shelf's tail at 1 kHz.
    for (float rate : {44100.0f, 96000.0f}) {
        EqRig e(rate);
        const int n = int(rate * 0.75);
        auto l = sineWave(1000.0, rate, n, 0.1), r = l;
        e.chain(l, r);
        std::span<const float> tail(l.data() + n / 2, size_t(n / 2));
        EXPECT_NEAR(ratioDb(amplitudeAt(tail, 1000.0, rate), 0.1), -5.3 + 0.27, 0.1) << rate;
    }
    // Bands swept to their extremes every block: finite, no denormals, and repeatable.
    auto sweep = [] {
        EqRig e(44100.0f, 64);
        e.rig.set(kPower, 1.0f);
        e.rig.set(kSoft, 1.0f);
        auto l = whiteNoise(44100, 1.0, 12), r = whiteNoise(44100, 1.0, 13);
        for (int at = 0, k = 0; at < 44100; at += 64, ++k) {
            for (int p = kLowFrequency; p <= kLowFrequency + 8; ++p)
                e.rig.set(p, float((k * 7 + p * 3) % 11) / 10.0f);
            const int n = std::min(64, 44100 - at);
            e.eq().processStage1(n, l.data() + at, r.data() + at);
            e.eq().processStage2(n, l.data() + at, r.data() + at);
            e.eq().processStage3(n, l.data() + at, r.data() + at);
        }
        return l;
    };
    const auto a = sweep(), b = sweep();
    EXPECT_TRUE(allFinite(a));
    EXPECT_EQ(countSubnormals(a), 0u);
    EXPECT_LE(peak(a), 2.0);
    EXPECT_EQ(a, b);
}
