// The state-variable, comb, Scorpio and shaper kernels of the voice filter on signals:
// response shapes per mode, cutoff and resonance, comb spacing, retrigger rules, the shaper's
// FIR and transfer, and sanity at every setting and rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/filter/CombFilter.h"
#include "engine/filter/InfectoFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"
#include "engine/fx/StateVariableFilter.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

enum Type { Infecto = 3, Scorpio = 4, Combo = 5, Shaper = 6 };

struct Setting {
    int type = Infecto;
    int mode = 0;
    float cutoff = 0.5f, resonance = 0.0f;
    int rate = 44100;
};

struct Stereo {
    std::vector<float> left, right;
};

// One filter of one voice with every kernel's state, run over whole signals at constant
// cutoff and resonance.
struct Kernel {
    explicit Kernel(Setting s) : s(s), combo(std::make_unique<ComboState>()) {
        const int32_t length = CombLine::lengthFor(s.rate);
        combLines.assign(size_t(2 * length), 0.0f);
        combo->lines[0].attach(combLines.data(), length);
        combo->lines[1].attach(combLines.data() + length, length);
    }

    Stereo run(const std::vector<float>& inL, const std::vector<float>& inR) {
        const size_t n = inL.size();
        Stereo out{std::vector<float>(n), std::vector<float>(n)};
        std::vector<float> cut(n + 4, s.cutoff), res(n + 4, s.resonance);
        for (auto* v : {&calcCut, &calcCut2, &calcRes, &calcRes2}) v->assign(n + 4, 0.0f);
        if (retrig.size() < n) retrig.resize(n, 0);
        FilterKernelIO io;
        io.n = int(n);
        io.sampleRate = s.rate;
        io.retrig = retrig.data();
        io.clearOnNoteStart = clearOnNoteStart;
        io.silentAt = silentAt;
        io.inLeft = inL.data(), io.inRight = inR.data(), io.outLeft = out.left.data(), io.outRight = out.right.data();
        io.calcCut = calcCut.data(), io.calcCut2 = calcCut2.data(), io.calcRes = calcRes.data(), io.calcRes2 = calcRes2.data();
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = s.mode;
        switch (s.type) {
        case Infecto: processInfecto(infecto, io); break;
        case Scorpio: processScorpio(scorpio, io); break;
        case Combo: processCombo(*combo, io); break;
        default: processShaper(shaper, io); break;
        }
        retrig.clear();
        silentAt = -1;
        return out;
    }
    std::vector<float> run(const std::vector<float>& in) { return run(in, in).left; }

    Setting s;
    std::vector<int32_t> retrig;  // envelope codes of the next run (cleared after it)
    std::vector<float> calcCut, calcCut2, calcRes, calcRes2;  // the kernel's scratch of the last run
    bool clearOnNoteStart = false;
    int silentAt = -1;            // the frame of the next run at which the voice's sound ends
    InfectoState infecto;
    ScorpioState scorpio;
    std::unique_ptr<ComboState> combo;
    std::vector<float> combLines;   // the two lines' memory
    ShaperState shaper;
};

std::vector<float> sine(double f, int rate, int n, double amp = 0.05) {
    std::vector<float> x(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(amp * std::sin(2 * std::numbers::pi * f * i / rate));
    return x;
}

std::vector<float> impulse(int n, float height = 1.0f) {
    std::vector<float> x(size_t(n), 0.0f);
    x[0] = height;
    return x;
}

std::vector<float> noise(int n, float amp, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = u(rng);
    return x;
}

// RMS gain for a sine probe of f Hz, measured after the filter has settled.
double gain(Setting s, double f, double amp = 0.05) {
    Kernel k(s);
    auto in = sine(f, s.rate, 16384, amp);
    auto out = k.run(in);
    return rms(std::span<const float>(out).subspan(8192)) / rms(std::span<const float>(in).subspan(8192));
}

// The SVF cutoff table read at x (0..1).
double svfTable(double x) {
    const double pos = std::clamp(x, 0.0, 1.0) * 119.0;
    const int j = std::min(int(pos), 118);
    const float* t = StateVariableFilter::kCutoffTable;
    return t[j] + (pos - j) * (t[j + 1] - t[j]);
}

// Corner of the four-times iterated state-variable filter: f = 2 sin(pi fc / (4 x 44100)).
double infectoCornerHz(float cutoff) { return 4 * 44100.0 / std::numbers::pi * std::asin(svfTable(cutoff) / 2); }

// Corner of Scorpio's one-pole sections, iterated four times per frame.
double scorpioCornerHz(float cutoff) { return -std::log(1 - svfTable(cutoff)) * 4 * 44100.0 / (2 * std::numbers::pi); }

// Comb delay in samples for a cutoff (and the stereo offset of the right line).
double combDelay(float cutoff, int rate, double offset = 0.0) { return svfTable(1.0 - cutoff + offset) * rate / 8.0; }

// Centre of the first echo of an impulse response: the weighted mean position of the samples
// in [from, to).
double echoCentre(const std::vector<float>& y, size_t from, size_t to) {
    double sum = 0, weighted = 0;
    for (size_t i = from; i < to; ++i) sum += y[i], weighted += double(i) * y[i];
    return weighted / sum;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Infecto

TEST(FilterInfecto, ModesShapeTheSpectrum) {
    const double fc = infectoCornerHz(0.5f);
    ASSERT_GT(fc, 600.0);
    ASSERT_LT(fc, 850.0);
    struct Case {
        int mode;
        double probe, lo, hi;
    };
    const Case cases[] = {
        {0, fc / 8, 0.9, 1.1},  {0, fc * 8, 0.0, 0.03},   // LP2: 12 dB an octave above the corner
        {2, fc / 8, 0.0, 0.03}, {2, fc * 8, 0.9, 1.1},    // HP2 the other way round
        {1, fc, 0.45, 0.75},    {1, fc / 16, 0.0, 0.08},  {1, fc * 16, 0.0, 0.08},  // BP2: the corner only
        {3, fc, 0.0, 0.05},     {3, fc / 8, 0.9, 1.1},    {3, fc * 8, 0.9, 1.1},    // Notch: all but the corner
    };
    for (const Case& c : cases) {
        const double g = gain({Infecto, c.mode, 0.5f, 0.0f}, c.probe);
        EXPECT_GE(g, c.lo) << "mode " << c.mode << " at " << c.probe << " Hz";
        EXPECT_LE(g, c.hi) << "mode " << c.mode << " at " << c.probe << " Hz";
    }
}

TEST(FilterInfecto, CutoffMovesEnergyAndResonancePeaksAtTheCorner) {
    EXPECT_GT(gain({Infecto, 0, 0.8f}, 2000), 10 * gain({Infecto, 0, 0.3f}, 2000));
    const double fc = infectoCornerHz(0.6f);
    const double flat = gain({Infecto, 0, 0.6f, 0.0f}, fc);
    const double peaked = gain({Infecto, 0, 0.6f, 0.9f}, fc);
    EXPECT_GT(peaked, 2 * flat);
    EXPECT_GT(peaked, 2 * gain({Infecto, 0, 0.6f, 0.9f}, fc / 4));
}

TEST(FilterInfecto, FullResonanceRingsAtTheCornerAtEveryRate) {
    for (int rate : {44100, 96000, 192000}) {
        Kernel k({Infecto, 1, 0.6f, 1.0f, rate});
        auto out = k.run(impulse(rate / 4));
        const double fc = infectoCornerHz(0.6f);
        const double f = dominantFrequency(std::span<const float>(out).subspan(0, size_t(rate / 8)), rate, fc / 2, fc * 2);
        EXPECT_NEAR(f / fc, 1.0, 0.02) << rate;
        // Damping 0.0031: the ring lasts.
        EXPECT_GT(rms(std::span<const float>(out).subspan(size_t(rate / 8))), 3e-4) << rate;
    }
}

TEST(FilterInfecto, CoefficientsFollowCutoffResonanceAndRate) {
    for (float c : {0.0f, 0.5f, 1.0f})
        for (int rate : {44100, 88200}) {
            Kernel k({Infecto, 0, c, 1.0f, rate});
            k.run(std::vector<float>(64, 0.0f));
            EXPECT_NEAR(k.calcRes[10], 0.0031f, 1e-5f) << "resonance 1 holds the damping at any cutoff";
            EXPECT_NEAR(k.calcCut[10], svfTable(c) * 44100 / rate, 1e-6) << c << " @" << rate;
        }
    Kernel k({Infecto, 0, 1.0f, 0.0f});
    k.run(std::vector<float>(64, 0.0f));
    EXPECT_NEAR(k.calcRes[10], 1.85f - 1.8469f * 0.918f, 1e-5f) << "resonance 0: the table's damping";
}

TEST(FilterInfecto, ConstantInputSettlesToTheLowPassLevel) {
    for (float q : {0.0f, 0.5f}) {
        Kernel k({Infecto, 0, 0.5f, q});
        auto out = k.run(std::vector<float>(8192, 0.5f));
        EXPECT_NEAR(out.back(), 0.5f * (1.0f - 0.75f * q), 1e-4f) << q;
    }
}

// ---------------------------------------------------------------------------------------------
// Combo

TEST(FilterCombo, ZeroResonanceGivesOneEchoAtTheCutoffsDelay) {
    for (int rate : {44100, 96000, 192000})
        for (float c : {0.2f, 0.5f, 0.9f}) {
            Kernel k({Combo, 0, c, 0.0f, rate});
            auto out = k.run(impulse(rate / 2));
            const double d = combDelay(c, rate);
            EXPECT_FLOAT_EQ(out[0], 0.38f);
            const size_t from = size_t(d) - 2, to = size_t(d) + 3;
            EXPECT_NEAR(echoCentre(out, from, to), d, 0.01) << rate << " " << c;
            double echo = 0, rest = 0;
            for (size_t i = 1; i < out.size(); ++i) (i >= from && i < to ? echo : rest) += std::fabs(out[i]);
            EXPECT_NEAR(echo, 0.62, 1e-5) << rate << " " << c;
            EXPECT_EQ(rest, 0.0) << "no feedback, no second echo";
        }
}

TEST(FilterCombo, PeaksSitAtMultiplesOfTheCombFrequency) {
    const float c = 0.4f;
    const double f0 = 44100.0 / combDelay(c, 44100);  // 8 / T(1 - c)
    ASSERT_GT(f0, 100.0);
    ASSERT_LT(f0, 400.0);
    for (int k = 1; k <= 5; ++k) {
        const double harmonic = k * f0, between = (k + 0.5) * f0;
        // "Mono_+": peaks on the multiples, deep troughs between them. "Mono_-": peaks between
        // the multiples; on them the dry part keeps it from a deep trough.
        EXPECT_GT(gain({Combo, 0, c, 0.5f}, harmonic), 2.0) << k;
        EXPECT_LT(gain({Combo, 0, c, 0.5f}, between), 0.1) << k;
        EXPECT_LT(gain({Combo, 1, c, 0.5f}, harmonic), 0.8) << k;
        EXPECT_GT(gain({Combo, 1, c, 0.5f}, between), 2.0) << k;
    }
}

TEST(FilterCombo, KeyTrackedCutoffMovesTheCombWithThePitch) {
    // The voice filter's full key tracking moves the cutoff one table point per semitone; the
    // comb's frequency follows the key: an octave up halves the delay.
    auto delayFor = [](int note) {
        const float c = std::clamp((note / 127.0f - 0.4724f) * 1.0666670f + 0.5f, 0.0f, 1.0f);
        Kernel k({Combo, 0, c, 0.0f});
        auto out = k.run(impulse(8192));
        const size_t from = 1;
        return echoCentre(out, from, out.size());
    };
    const double d48 = delayFor(48), d60 = delayFor(60), d72 = delayFor(72);
    EXPECT_NEAR(d48 / d60, 2.0, 0.06);
    EXPECT_NEAR(d60 / d72, 2.0, 0.06);
}

TEST(FilterCombo, StereoModesDelayTheRightLineALittleLonger) {
    for (float c : {0.5f, 0.003f}) {
        Kernel k({Combo, 2, c, 0.0f});
        auto out = k.run(impulse(8192), impulse(8192));
        const double dl = echoCentre(out.left, 1, out.left.size());
        const double dr = echoCentre(out.right, 1, out.right.size());
        EXPECT_NEAR(dl, combDelay(c, 44100), 0.01);
        EXPECT_NEAR(dr, combDelay(c, 44100, 0.005), 0.01);
        EXPECT_GT(dr, dl);
    }
    // Below 0.005 the right line sits at the table's top and stays there.
    Kernel k({Combo, 3, 0.001f, 0.0f});
    auto out = k.run(impulse(8192), impulse(8192));
    EXPECT_NEAR(echoCentre(out.right, 1, out.right.size()), 0.738 * 44100 / 8, 0.01);
}

TEST(FilterCombo, NoteStartAtLowResonanceRestartsTheLinesSilent) {
    for (float q : {0.1f, 0.2f}) {
        Kernel k({Combo, 0, 0.6f, 0.9f});
        k.run(noise(4096, 0.5f));  // fill the lines, ringing
        k.s.resonance = q;
        k.retrig.assign(256, 0);
        k.retrig[0] = 1;
        k.clearOnNoteStart = false;  // unlike the other types, the comb does not ask
        auto out = k.run(std::vector<float>(256, 0.0f));
        if (q < 0.2f)
            EXPECT_EQ(peak(out), 0.0);
        else
            EXPECT_GT(peak(out), 1e-3) << "resonance 0.2 and above keeps the lines ringing";
    }
}

TEST(FilterCombo, ClearSilencesTheLinesAndKeepsTheWritePositions) {
    Kernel k({Combo, 2, 0.6f, 0.9f});
    k.run(noise(1000, 0.5f));
    const int32_t writeL = k.combo->lines[0].write, writeR = k.combo->lines[1].write;
    EXPECT_EQ(writeL, 1000);
    k.combo->clear();
    for (const CombLine& line : k.combo->lines)
        for (int32_t i = 0; i < line.length; ++i) ASSERT_EQ(line.samples[i], 0.0f);
    EXPECT_EQ(k.combo->lines[0].write, writeL);
    EXPECT_EQ(k.combo->lines[1].write, writeR);
    auto out = k.run(std::vector<float>(512, 0.0f));
    EXPECT_EQ(peak(out), 0.0);
}

TEST(FilterCombo, LinesSizedForTheRateSoundAsTheLongestLines) {
    // Cutoff 0 gives the longest delay; the stereo modes read the right line further still.
    for (int rate : {22050, 44100, 96000, 192000})
        for (int mode : {0, 3}) {
            Kernel sized({Combo, mode, 0.0f, 0.95f, rate});
            Kernel longest({Combo, mode, 0.0f, 0.95f, rate});
            ASSERT_LT(sized.combo->lines[0].length, CombLine::kMaxLength / 2) << rate;
            longest.combLines.assign(size_t(2 * CombLine::kMaxLength), 0.0f);
            longest.combo->lines[0].attach(longest.combLines.data(), CombLine::kMaxLength);
            longest.combo->lines[1].attach(longest.combLines.data() + CombLine::kMaxLength, CombLine::kMaxLength);
            // Several trips around the sized lines, so that a delay reaching past their end would
            // read back what was written a trip earlier.
            const auto in = noise(4 * sized.combo->lines[0].length + 1000, 0.5f);
            const Stereo a = sized.run(in, in), b = longest.run(in, in);
            ASSERT_EQ(a.left, b.left) << rate << " mode " << mode;
            ASSERT_EQ(a.right, b.right) << rate << " mode " << mode;
        }
}

// ---------------------------------------------------------------------------------------------
// Scorpio

TEST(FilterScorpio, ModesShapeTheSpectrum) {
    const double fc = scorpioCornerHz(0.5f);
    ASSERT_GT(fc, 600.0);
    ASSERT_LT(fc, 850.0);
    // Low-passes: unity-ish well below the corner, falling fast above it.
    for (int mode : {0, 1, 2, 3}) {
        const double low = gain({Scorpio, mode, 0.5f}, fc / 16), high = gain({Scorpio, mode, 0.5f}, fc * 8);
        EXPECT_NEAR(low, 1.0, 0.1) << mode;
        EXPECT_LT(high, 0.02 * low) << mode;
    }
    // BlackHP4: the input less its four-pole low-pass, so it falls gently below the corner.
    EXPECT_GT(gain({Scorpio, 4, 0.5f}, fc * 16), 0.85);
    EXPECT_LT(gain({Scorpio, 4, 0.5f}, fc / 64), 0.08);
    EXPECT_LT(gain({Scorpio, 4, 0.5f}, fc / 64), 0.5 * gain({Scorpio, 4, 0.5f}, fc / 16));
    // BlackBP4: that high-pass into a resonant four-pole low-pass; the corner over both ends.
    const double mid = gain({Scorpio, 5, 0.5f, 0.5f}, fc);
    EXPECT_GT(mid, 4 * gain({Scorpio, 5, 0.5f, 0.5f}, fc / 16));
    EXPECT_GT(mid, 4 * gain({Scorpio, 5, 0.5f, 0.5f}, fc * 16));
}

TEST(FilterScorpio, CutoffMovesEnergyAndResonancePeaks) {
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_GT(gain({Scorpio, mode, 0.8f}, 2000), 10 * gain({Scorpio, mode, 0.3f}, 2000)) << mode;
        // The resonant peak near the corner: the best of a few probes around it.
        const double fc = scorpioCornerHz(0.5f);
        double best = 0, bestFlat = 0;
        for (double r = 0.5; r <= 2.0; r *= 1.12) {
            const double g = gain({Scorpio, mode, 0.5f, 0.85f}, fc * r);
            if (g > best) best = g, bestFlat = gain({Scorpio, mode, 0.5f, 0.0f}, fc * r);
        }
        EXPECT_GT(best, 1.5 * bestFlat) << mode;
    }
}

TEST(FilterScorpio, FullResonanceSelfOscillatesBounded) {
    for (int mode = 0; mode < 6; ++mode)
        for (int rate : {44100, 192000}) {
            Kernel k({Scorpio, mode, 0.3f, 1.0f, rate});
            auto out = k.run(impulse(rate, 1e-3f));
            const auto tail = std::span<const float>(out).subspan(size_t(rate / 2));
            EXPECT_GT(rms(tail), 0.01) << mode << " " << rate;
            EXPECT_LT(peak(tail), 3.0) << mode << " " << rate;
        }
}

TEST(FilterScorpio, HighPassAndBandPassFeedbackDifferOnlyAtTheTopOfTheRange) {
    // BlackHP4 runs BlackLP4's sections; below cutoff 120/127 with the same feedback, so its
    // output is 0.92 x - (0.23 x 0.83 / 0.21) x the BlackLP4 output, frame for frame.
    for (float c : {0.5f, 0.9f, 0.99f}) {
        auto in = noise(2048, 0.3f);
        auto lp = Kernel({Scorpio, 3, c, 0.8f}).run(in);
        auto hp = Kernel({Scorpio, 4, c, 0.8f}).run(in);
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i)
            worst = std::max(worst, std::fabs(hp[i] - (0.92 * in[i] - 0.23 * 0.83 / 0.21 * lp[i])));
        if (c < 120.0f / 127.0f)
            EXPECT_LT(worst, 1e-4) << c;
        else
            EXPECT_GT(worst, 1e-2) << c;
    }
}

TEST(FilterScorpio, ModeChangeStartsFromZeroAndControlChangesDoNot) {
    Kernel k({Scorpio, 3, 0.2f, 0.5f});
    k.run(std::vector<float>(2048, 0.5f));  // charge the sections
    k.s.cutoff = 0.25f, k.s.resonance = 0.6f;
    EXPECT_GT(peak(k.run(std::vector<float>(64, 0.0f))), 0.01);
    k.s.mode = 2;
    EXPECT_EQ(peak(k.run(std::vector<float>(64, 0.0f))), 0.0);
    EXPECT_EQ(k.scorpio.channels[0].mode, 2);
}

TEST(FilterScorpio, ModeBeyondTheListIsSilent) {
    Kernel k({Scorpio, 6, 0.5f, 0.5f});
    EXPECT_EQ(peak(k.run(noise(512, 1.0f))), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Shaper

TEST(FilterShaper, FirIsAWindowedSincLowPass) {
    float h[ShaperState::kTaps];
    shaper::designFir(h);
    double sum = 0;
    for (int i = 0; i < ShaperState::kTaps; ++i) {
        EXPECT_FLOAT_EQ(h[i], h[ShaperState::kTaps - 1 - i]) << i;
        sum += h[i];
    }
    EXPECT_NEAR(h[0], 0.000662, 1e-6);
    EXPECT_NEAR(h[7], 0.12295, 1e-5);
    EXPECT_NEAR(sum, 0.8143, 1e-4);
    ShaperState s;
    for (int i = 0; i < ShaperState::kTaps; ++i) EXPECT_EQ(s.h[i], h[i]);
}

TEST(FilterShaper, SaturateSmallSignalGainFollowsTheDrive) {
    // Drive 5 at resonance 0: 4 x 1.5 x 0.8143 x 5 x 0.0425 = 1.04; drive 45 at resonance 1.
    EXPECT_NEAR(gain({Shaper, 0, 0.5f, 0.0f}, 1000, 0.001), 1.04, 0.04);
    EXPECT_NEAR(gain({Shaper, 0, 0.5f, 1.0f}, 1000, 0.0001), 1.04 * 9, 0.35);
}

TEST(FilterShaper, OutputsStayUnderTheirCeilings) {
    // Before the tone filter both shapes stay within +-0.17; the tone filter's 20 Hz high-pass
    // then takes out the DC of Foldback's lopsided shape, so its swing (not its peak) is bound.
    for (int mode : {0, 1})
        for (float q : {0.0f, 1.0f}) {
            Kernel k({Shaper, mode, 0.5f, q});
            auto out = k.run(sine(1000, 44100, 16384, 10.0));
            // Once the high-pass has settled on the DC.
            const auto [lo, hi] = std::minmax_element(out.begin() + 8192, out.end());
            EXPECT_LT(*hi - *lo, 0.34 * 1.03) << mode << " " << q;
            EXPECT_GT(*hi - *lo, 0.2) << mode << " " << q;
            if (mode == 0) {
                EXPECT_LT(peak(out), 0.17 * 1.03) << q;
            }
        }
}

TEST(FilterShaper, FoldbackFoldsOnlyPositiveExcursions) {
    // A slow sine driven far into the shaper: deep negative half-waves are clipped flat at -1,
    // deep positive ones fold over and over; Saturate clips both halves flat.
    auto spread = [](int mode, bool positive) {
        Kernel k({Shaper, mode, 0.5f, 0.0f});
        auto in = sine(1000, 44100, 44100, 1.0);
        auto out = k.run(in);
        double lo = 1e9, hi = -1e9;
        for (size_t i = 22050; i < in.size(); ++i)
            if (positive ? in[i] > 0.6f : in[i] < -0.6f) lo = std::min(lo, double(out[i])), hi = std::max(hi, double(out[i]));
        return hi - lo;
    };
    EXPECT_LT(spread(1, false), 0.01);
    EXPECT_GT(spread(1, true), 0.1);
    EXPECT_LT(spread(0, false), 0.01);
    EXPECT_LT(spread(0, true), 0.01);
}

TEST(FilterShaper, ToneSweepsALowPassThenAHighPass) {
    auto g = [](float c, double f) { return gain({Shaper, 0, c, 0.0f}, f, 0.001); };
    // The one-pole coefficients sin(pi f / rate) put each corner near half the table's
    // frequency: about 320 Hz at 0.25 and 0.75.
    EXPECT_GT(g(0.25f, 100), 5 * g(0.25f, 5000));  // lower half: a low-pass
    EXPECT_GT(g(0.75f, 5000), 4 * g(0.75f, 50));   // upper half: a high-pass
    // At 0.5 the low-pass is wide open over the fixed 20 Hz high-pass: flat from 50 Hz to 5 kHz
    // but for the FIR's own roll-off.
    EXPECT_NEAR(g(0.5f, 50) / g(0.5f, 1000), 1.0, 0.05);
    EXPECT_GT(g(0.5f, 5000), 0.85 * g(0.5f, 1000));
}

// A voice is rendered to the end of the block its sound ends in and from the start of the block
// its next note begins in. The shaper's lines and tone filter are not cleared by the note: it
// resumes them as the sound left them, however many frames the host's blocks held on either side.
TEST(FilterShaper, ANoteFromSilenceResumesWhatTheSoundLeft) {
    const auto sound = noise(1500, 0.6f, 3), note = noise(800, 0.6f, 5), other = noise(5000, 0.9f, 9);
    // first: the voice's first note (nothing sounded before it); tail: frames rendered after the
    // sound ended; before: frames rendered before the note in its block.
    auto render = [&](int mode, bool first, int tail, int before) {
        Kernel k({Shaper, mode, 0.3f, 0.8f});
        if (!first) {
            std::vector<float> a = sound;
            a.insert(a.end(), other.begin(), other.begin() + tail);
            k.silentAt = int(sound.size()) - 1;
            k.run(a);
        }
        std::vector<float> b(other.begin(), other.begin() + before);
        b.insert(b.end(), note.begin(), note.end());
        k.retrig.assign(b.size(), 0);
        k.retrig[size_t(before)] = 1;
        k.clearOnNoteStart = true;
        const std::vector<float> out = k.run(b);
        return std::vector<float>(out.begin() + before, out.end());
    };
    struct Case {
        bool first;
        int tail, before;
    };
    const Case cases[] = {{false, 1, 17}, {false, 300, 700}, {false, 4096, 0}, {false, 0, 4000}, {true, 0, 1}, {true, 0, 4999}};
    for (int mode : {0, 1}) {
        const std::vector<float> afterSound = render(mode, false, 0, 0), firstNote = render(mode, true, 0, 0);
        double apart = 0.0;
        for (size_t i = 0; i < note.size(); ++i) apart = std::max(apart, std::fabs(double(afterSound[i]) - firstNote[i]));
        EXPECT_GT(apart, 1e-3) << "mode " << mode << ": the note starts from what the sound left, not from zero";
        for (const Case& c : cases)
            EXPECT_EQ(render(mode, c.first, c.tail, c.before), c.first ? firstNote : afterSound)
                << "mode " << mode << (c.first ? " first note" : "") << " tail " << c.tail << " before " << c.before;
    }
}

TEST(FilterShaper, ModeWithoutAShapeIsSilent) {
    for (int mode : {2, 3}) EXPECT_EQ(peak(Kernel({Shaper, mode, 0.5f, 0.5f}).run(noise(512, 1.0f))), 0.0) << mode;
}

// ---------------------------------------------------------------------------------------------
// Every type

TEST(FilterTypes, NoteStartClearsStateOnlyFromSilence) {
    for (int type : {Infecto, Scorpio})
        for (bool fromSilence : {false, true}) {
            Kernel k({type, type == Infecto ? 0 : 3, 0.2f, 0.0f});
            k.run(sine(100, 44100, 2048, 1.0));
            k.retrig.assign(16, 0);
            k.retrig[0] = 1;
            k.clearOnNoteStart = fromSilence;
            auto out = k.run(std::vector<float>(16, 0.0f));
            if (fromSilence)
                EXPECT_EQ(peak(out), 0.0) << type;
            else
                EXPECT_GT(peak(out), 1e-4) << type << ": a sounding voice keeps its state";
        }
}

TEST(FilterTypes, FiniteAndBoundedAtEveryModeExtremeAndRate) {
    const int modes[] = {0, 0, 0, 4, 6, 4, 2};  // mode count by type
    auto in = noise(4096, 2.0f);
    for (int i = 0; i < 4096; i += 700) in[size_t(i)] = 20.0f;  // and spikes
    for (int type : {Infecto, Scorpio, Combo, Shaper})
        for (int mode = 0; mode < modes[type]; ++mode)
            for (float c : {0.0f, 0.5f, 1.0f})
                for (float q : {0.0f, 1.0f})
                    for (int rate : {22050, 44100, 96000, 192000}) {
                        Kernel k({type, mode, c, q, rate});
                        auto out = k.run(in, in);
                        const auto tag = ::testing::Message() << type << "/" << mode << " c " << c << " q " << q << " @" << rate;
                        ASSERT_TRUE(allFinite(out.left) && allFinite(out.right)) << tag;
                        ASSERT_LT(peak(out.left), 60.0) << tag;
                        ASSERT_LT(peak(out.right), 60.0) << tag;
                    }
}

TEST(FilterTypes, IdenticalInputGivesIdenticalOutput) {
    auto in = noise(4096, 0.8f);
    for (Setting s : {Setting{Infecto, 1, 0.4f, 0.7f}, Setting{Scorpio, 0, 0.6f, 0.9f}, Setting{Scorpio, 5, 0.97f, 0.5f},
                      Setting{Combo, 3, 0.5f, 0.8f}, Setting{Shaper, 1, 0.7f, 0.6f}}) {
        auto a = Kernel(s).run(in, in), b = Kernel(s).run(in, in);
        EXPECT_EQ(a.left, b.left) << s.type << "/" << s.mode;
        EXPECT_EQ(a.right, b.right) << s.type << "/" << s.mode;
        EXPECT_GT(rms(a.left), 1e-3) << s.type << "/" << s.mode;
    }
}

// State carried from block to block: the same signal cut into odd blocks (one frame, part of a
// chunk, several chunks) comes out exactly as in one piece.
TEST(FilterTypes, BlockSplitDoesNotChangeTheOutput) {
    auto in = noise(2048, 0.8f, 11);
    for (Setting s : {Setting{Infecto, 1, 0.4f, 0.7f}, Setting{Scorpio, 1, 0.6f, 0.9f}, Setting{Scorpio, 5, 0.97f, 0.5f},
                      Setting{Combo, 3, 0.5f, 0.8f}, Setting{Shaper, 0, 0.3f, 0.6f}, Setting{Shaper, 1, 0.7f, 0.6f}}) {
        const Stereo whole = Kernel(s).run(in, in);
        Kernel split(s);
        std::vector<float> left;
        size_t at = 0;
        for (size_t length : {1, 77, 300, 13, 64, 65, 512, 1016}) {
            const std::vector<float> part(in.begin() + long(at), in.begin() + long(at + length));
            const Stereo out = split.run(part, part);
            left.insert(left.end(), out.left.begin(), out.left.end());
            at += length;
        }
        ASSERT_EQ(at, in.size());
        EXPECT_EQ(left, whole.left) << s.type << "/" << s.mode;
    }
}
