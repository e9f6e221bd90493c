// The ladder kernels (Perfecto, Acido) on signals: responses, resonance, rate scaling,
// saturation, the retrigger rule and sanity at every setting.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/filter/LadderFilter.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

// Runs one kernel over a mono signal fed to both channels, at constant cutoff and resonance.
struct LadderRun {
    int type = 1;  // 1 Perfecto, 2 Acido
    int mode = 0;
    float cutoff = 0.5f, resonance = 0.0f;
    int rate = 44100;
    // May be left empty or short: run pads it with zeros, so a test writes just the note starts it
    // needs.
    std::vector<int32_t> retrig;
    bool clearOnNoteStart = false;
    // The state outlives run, so a second run on the same object carries on from where the first
    // left the poles.
    PerfectoState perfecto;
    AcidoState acido;

    std::vector<float> run(const std::vector<float>& in) {
        const size_t n = in.size();
        std::vector<float> outL(n), outR(n), a(n + 4), b(n + 4), c(n + 4), d(n + 4), cut(n + 4, cutoff),
            res(n + 4, resonance), inR = in;
        if (retrig.size() < n) retrig.resize(n, 0);
        FilterKernelIO io;
        io.n = int(n);
        io.sampleRate = rate;
        io.retrig = retrig.data();
        io.clearOnNoteStart = clearOnNoteStart;
        // These are bare pointers into the local vectors, so io must not outlive this call.
        io.inLeft = in.data(), io.inRight = inR.data(), io.outLeft = outL.data(), io.outRight = outR.data();
        io.calcCut = a.data(), io.calcCut2 = b.data(), io.calcRes = c.data(), io.calcRes2 = d.data();
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = mode;
        if (type == 1)
            processPerfecto(perfecto, io);
        else
            processAcido(acido, io);
        return outL;
    }
};

std::vector<float> sine(double f, int rate, int n, double amp = 0.05) {
    std::vector<float> x(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(amp * std::sin(2 * std::numbers::pi * f * i / rate));
    return x;
}

// Taking r by value leaves the caller's filter state untouched, so successive measurements on one
// LadderRun start alike. The RMS ratio uses only the second half, after 8192 samples (about 0.19 s
// at 44100 Hz) for the filter to settle.
double gain(LadderRun r, double f) {
    auto in = sine(f, r.rate, 16384);
    auto out = r.run(in);
    return rms(std::span<const float>(out).subspan(8192)) / rms(std::span<const float>(in).subspan(8192));
}

// Ladder cutoff table point for a normalised cutoff (f = 2 fc / 44100).
double cornerHz(float cutoff) {
    // Cutoff 0.5 gives 59.5, halfway between entries 59 and 60.
    const float pos = cutoff * 119.0f;
    const int j = int(pos);
    // At cutoff 1 the index is 119 and the fraction 0, so the 1.0 in place of a next entry only
    // prevents a read past the table and adds nothing.
    const float f = ladder::kCutoffTable[j] + (pos - j) * ((j < 119 ? ladder::kCutoffTable[j + 1] : 1.0f) - ladder::kCutoffTable[j]);
    return f * 22050.0;
}

}  // namespace

TEST(FilterLadder, PerfectoModesShapeTheSpectrum) {
    LadderRun r;
    r.cutoff = 0.5f;  // about 480 Hz
    // The range asserted below keeps the probes usable: the lowest, fc / 32, stays above 9 Hz, and
    // the highest, fc * 16, below 12800 Hz and so under half the sample rate.
    const double fc = cornerHz(r.cutoff);
    ASSERT_GT(fc, 300.0);
    ASSERT_LT(fc, 800.0);
    struct Case {
        int mode;
        double probe;
        double lo, hi;
    };
    // Bounds are linear gains. Three octaves at 24 dB each would leave about 0.00025, so the 0.01
    // limit (-40 dB) has plenty of room.
    const Case cases[] = {
        {0, fc / 8, 0.85, 1.15},  // LP4 passes well below the corner
        {0, fc * 8, 0.0, 0.01},   // and falls 24 dB an octave above it
        {2, fc / 32, 0.0, 0.05},  // HP4 the other way round
        {2, fc * 8, 0.7, 1.4},
        {1, fc, 0.3, 1.5},        // BP4 passes the corner
        {1, fc / 16, 0.0, 0.05},  // and neither end
        {1, fc * 16, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        LadderRun run = r;
        run.mode = c.mode;
        const double g = gain(run, c.probe);
        EXPECT_GE(g, c.lo) << "mode " << c.mode << " at " << c.probe << " Hz";
        EXPECT_LE(g, c.hi) << "mode " << c.mode << " at " << c.probe << " Hz";
    }
}

TEST(FilterLadder, CutoffMovesEnergyAndResonancePeaksAtTheCorner) {
    for (int type : {1, 2}) {
        LadderRun r;
        r.type = type;
        // Perfecto's LP4 and Acido's fourth pole, so both types are judged on a four-pole lowpass
        // output.
        r.mode = type == 1 ? 0 : 3;
        r.cutoff = 0.3f;
        const double closed = gain(r, 2000);
        r.cutoff = 0.8f;
        const double open = gain(r, 2000);
        EXPECT_GT(open, 10.0 * closed) << "type " << type;

        r.cutoff = 0.6f;
        const double fc = cornerHz(r.cutoff);
        r.resonance = 0.0f;
        const double flat = gain(r, fc);
        r.resonance = 0.9f;
        const double peaked = gain(r, fc);
        // Measured at the same resonance as the peak, two octaves lower: a resonance that merely
        // raised the overall level would pass the flat comparison but fail this one.
        const double below = gain(r, fc / 4);
        EXPECT_GT(peaked, 2.0 * flat) << "type " << type;
        EXPECT_GT(peaked, 2.0 * below) << "type " << type;
    }
}

TEST(FilterLadder, PeakModeLiftsTheCornerWithResonance) {
    LadderRun r;
    r.mode = 3;
    r.cutoff = 0.5f;
    r.resonance = 0.8f;
    const double fc = cornerHz(r.cutoff);
    // Four octaves away on each side, so neither a lowpass nor a highpass response can satisfy
    // both checks.
    EXPECT_GT(gain(r, fc), 1.5 * gain(r, fc / 16));
    EXPECT_GT(gain(r, fc), 1.5 * gain(r, fc * 16));
}

TEST(FilterLadder, HighResonanceRingsAtTheCutoff) {
    LadderRun r;
    r.cutoff = 0.6f;
    r.resonance = 1.0f;
    std::vector<float> in(8192, 0.0f);
    // After this single impulse the input is silent, so what follows is the filter's own ringing.
    in[0] = 1.0f;
    auto out = r.run(in);
    const double fc = cornerHz(r.cutoff);
    const double f = dominantFrequency(std::span<const float>(out).subspan(0, 4096), 44100, fc / 2, fc * 2);
    EXPECT_NEAR(f / fc, 1.0, 0.15);
}

TEST(FilterLadder, DoubleRateKeepsTheCornerInHertz) {
    LadderRun a, b;
    a.cutoff = b.cutoff = 0.55f;
    b.rate = 88200;
    // The corner is worked out in hertz without regard to the rate, so the same probes serve both
    // filters.
    const double fc = cornerHz(a.cutoff);
    for (double probe : {fc / 4, fc, fc * 4}) EXPECT_NEAR(gain(a, probe), gain(b, probe), 0.1) << probe;
    // Without the halving the 88200 Hz filter would sit an octave higher.
    EXPECT_LT(gain(b, fc * 4), 0.1);
}

TEST(FilterLadder, BelowFullRateAnOpenFilterStaysOpen) {
    LadderRun full, half;
    full.cutoff = half.cutoff = 1.0f;
    half.rate = 22050;
    // Half of 22050 is 11025 Hz, so both probes lie well inside the slower filter's band.
    EXPECT_GT(gain(half, 3000), 0.8);
    EXPECT_NEAR(gain(half, 1000), gain(full, 1000), 0.1);
}

TEST(FilterLadder, LastPoleSaturatesBelow0943) {
    for (int type : {1, 2}) {
        LadderRun r;
        r.type = type;
        r.mode = 3;  // Acido: the fourth pole itself; Perfecto: peak mode
        r.cutoff = 0.7f;
        r.resonance = 1.0f;
        // Amplitude 8 instead of the default 0.05, with full resonance, drives the poles hard. The
        // output is dropped; only the state left after the last sample is examined.
        r.run(sine(300, 44100, 8192, 8.0));
        const LadderStage& s = type == 1 ? r.perfecto.stages[0] : r.acido.stages[0];
        // x - x^3 / 6 has its maximum at x = sqrt(2), about 1.414: 1.414 - 0.471 = 0.943. The
        // extra 1e-6 allows for rounding.
        EXPECT_LE(std::fabs(s.y4), 1.414f - 1.414f * 1.414f * 1.414f / 6.0f + 1e-6f);
    }
}

TEST(FilterLadder, NoteStartClearsStateOnlyFromSilence) {
    for (bool fromSilence : {false, true}) {
        LadderRun r;
        r.cutoff = 0.2f;
        r.run(sine(100, 44100, 2048, 1.0));  // charge the poles
        // Replaces the 2048 zeros that the first run padded in, so the note start falls on the
        // first frame of the second run.
        r.retrig.assign(16, 0);
        r.retrig[0] = 1;
        r.clearOnNoteStart = fromSilence;
        // With silent input, whatever sounds comes from the charge left in the poles, which is why
        // a cleared filter must give exactly 0.
        auto out = r.run(std::vector<float>(16, 0.0f));
        if (fromSilence)
            EXPECT_EQ(peak(out), 0.0) << "cleared state is silent with silent input";
        else
            EXPECT_GT(peak(out), 1e-4) << "a sounding voice keeps its state";
    }
}

TEST(FilterLadder, AcidoTapsGetSteeperPoleByPole) {
    // Starts above any gain expected of the first pole, so the first comparison has something to
    // pass against.
    double previous = 2.0;
    for (int mode = 0; mode < 4; ++mode) {
        LadderRun r;
        r.type = 2;
        r.mode = mode;
        r.cutoff = 0.4f;
        // Three octaves above the corner, where each further pole takes off roughly another 18 dB.
        const double g = gain(r, cornerHz(r.cutoff) * 8);
        EXPECT_LT(g, previous) << "pole " << mode + 1;
        previous = g;
    }
}

TEST(FilterLadder, FiniteOutputAtEverySetting) {
    // The fixed seed gives the same noise on every run, so a failing setting can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> noise(2048);
    for (float& x : noise) x = u(rng);
    for (int type : {1, 2})
        for (int mode = 0; mode < 4; ++mode)
            for (float c : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
                for (float q : {0.0f, 0.5f, 1.0f})
                    for (int rate : {22050, 44100, 96000}) {
                        // A new object for each combination, so one setting's state cannot leak
                        // into the next.
                        LadderRun r;
                        r.type = type, r.mode = mode, r.cutoff = c, r.resonance = q, r.rate = rate;
                        auto out = r.run(noise);
                        ASSERT_TRUE(allFinite(out)) << type << " " << mode << " " << c << " " << q << " " << rate;
                        // Catches an output that runs away while still finite; the input stays
                        // within -1 to 1.
                        ASSERT_LT(peak(out), 50.0) << type << " " << mode << " " << c << " " << q << " " << rate;
                    }
}
