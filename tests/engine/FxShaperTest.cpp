// The shaper on signals: transfer curves (odd and even harmonics, clipping bound, folding),
// the residual of band off, bit and sample-rate reduction in Hz at both rates, aliasing with
// and without oversampling, the skip test and sanity.
#include <gtest/gtest.h>

#include <cmath>

#include "FxTestRig.h"
#include "engine/fx/shaper/ShaperCurves.h"
#include "engine/modules/ModuleFxShaper.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;
using namespace fxtest;
using S = ModuleFxShaper;

namespace {

const std::vector<int> kShaperSlots = {241, 242, 249, 243, 244, 245, 246, 247, 248, 706};
constexpr int kWetOption = 115;  // Shp_DryWet

struct ShaperRig : FxRig<S> {
    explicit ShaperRig(float rate = 44100.0f, int block = 256) : FxRig<S>(kShaperSlots, rate, block) {
        // Band on (no residual), normal quality, no reduction, wide-open band, fully wet.
        option(S::kMode, 0);
        set(S::kBand, 1.0f);
        set(S::kHighQuality, 0.0f);
        set(S::kDrive, 0.0f);
        set(S::kBit, 1.0f);
        set(S::kSampleRate, 1.0f);
        set(S::kHicut, 1.0f);
        set(S::kLowcut, 0.0f);
        set(S::kWet, 1.0f);
        set(S::kMute, 0.0f);
    }
};

// Harmonic amplitudes of the settled output for a 441 Hz tone (100 samples a period at 44.1 kHz).
std::vector<double> harmonics(ShaperRig& rig, double amplitude, int maxHarmonic = 12) {
    Stereo out = rig.run(sine(441.0, 44100.0, 8000, amplitude));
    return harmonicAmplitudes(std::span<const float>(out.left).subspan(4000, 4000), maxHarmonic, 40);
}

}  // namespace

TEST(FxShaper, CurvesKeepTheirTellingPointsAndShapes) {
    struct Point {
        int mode, index;
        float value;
    };
    const Point points[] = {
        {0, 0, -1}, {0, 256, -0.7875f}, {0, 640, 0.4680f}, {0, 1023, 1},
        {1, 170, -0.9773f}, {1, 853, 0.9773f}, {1, 0, -0.8f},
        {2, 500, -0.2009f}, {2, 524, 0.2161f},
        {3, 0, -0.9f}, {3, 1023, 0.9f},
        {4, 697, 0.4412f}, {4, 1023, 0.0080f},
        {8, 256, -1.0f},
    };
    for (const Point& p : points) {
        const shaper::Curve c = shaper::transferCurve(p.mode);
        ASSERT_EQ(c.size, 1024);
        EXPECT_NEAR(c.points[p.index], p.value, 0.0015f) << p.mode << " at " << p.index;
    }
    // soft and hard rise everywhere; warm peaks at its telling points and falls back.
    for (int mode : {0, 2}) {
        const shaper::Curve c = shaper::transferCurve(mode);
        for (int i = 1; i < 1024; ++i) ASSERT_GE(c.points[i], c.points[i - 1]) << mode << " at " << i;
    }
    const shaper::Curve warm = shaper::transferCurve(1);
    for (int i = 0; i < 1024; ++i) EXPECT_LE(std::fabs(warm.points[i]), 0.9773f + 1e-4f) << i;
    // The mode-13 sine: two periods, then half a period.
    const shaper::Curve sine13 = shaper::transferCurve(13);
    EXPECT_NEAR(sine13.points[0], 0.0f, 1e-5f);
    EXPECT_NEAR(sine13.points[767], 1.0f, 1e-4f);
}

TEST(FxShaper, SymmetricCurvesMakeOddHarmonicsAndTubeMakesEven) {
    ShaperRig soft, tube;
    tube.option(S::kMode, 4);
    const auto s = harmonics(soft, 0.3);
    const auto t = harmonics(tube, 0.3);
    EXPECT_GT(s[3], 0.05 * s[1]);
    EXPECT_LT(s[2], 0.02 * s[1]);
    EXPECT_GT(t[2], 0.05 * t[1]);

    // More drive, more distortion.
    ShaperRig gentle, hot;
    gentle.set(S::kDrive, 0.0f);
    hot.set(S::kDrive, 0.7f);
    const auto g = harmonics(gentle, 0.05), h = harmonics(hot, 0.05);
    EXPECT_GT(h[3] / h[1], 2.0 * g[3] / g[1]);
}

TEST(FxShaper, ClipBoundsTheShapedSignal) {
    // Clip shapes a loud input to at most 0.9 x 0.42 / (1 + drive).
    for (float drive : {0.0f, 0.5f, 1.0f}) {
        ShaperRig rig;
        rig.option(S::kMode, 3);
        rig.set(S::kDrive, drive);
        Stereo out = rig.run(sine(441.0, 44100.0, 8000, 2.0));
        const double bound = 0.9 * 0.42 / (1.0 + drive);
        EXPECT_LE(peak(out.left), bound + 1e-4) << drive;
        EXPECT_GT(peak(out.left), 0.95 * bound) << drive;
    }
}

TEST(FxShaper, FoldingCurvesCycleAsTheInputGrows) {
    // fbtri and fbsin wrap the position: the output never grows past the curve's range while
    // a growing input folds through it ever more often.
    for (int mode : {7, 8}) {
        auto crossings = [mode](double amplitude, double* outPeak) {
            ShaperRig rig;
            rig.option(S::kMode, mode);
            rig.set(S::kDrive, 0.3f);
            Stereo out = rig.run(sine(441.0, 44100.0, 8000, amplitude));
            std::span<const float> tail(out.left.data() + 4000, 4000);
            *outPeak = peak(tail);
            int count = 0;
            for (size_t i = 1; i < tail.size(); ++i) count += (tail[i - 1] < 0.0f) != (tail[i] < 0.0f);
            return count;
        };
        double quietPeak = 0, loudPeak = 0;
        const int quiet = crossings(0.02, &quietPeak), loud = crossings(1.0, &loudPeak);
        EXPECT_GT(loud, 4 * quiet) << mode;
        EXPECT_LE(loudPeak, 0.4 / 1.3 + 1e-3) << mode;
    }
}

TEST(FxShaper, SilenceStaysExactlyZero) {
    for (int mode : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13}) {
        for (int hq : {0, 1}) {
            ShaperRig rig;
            rig.option(S::kMode, mode);
            rig.set(S::kHighQuality, float(hq));
            rig.set(S::kBand, 0.0f);
            rig.set(S::kDrive, 0.6f);
            std::vector<float> zeros(1024, 0.0f);
            Stereo out = rig.run(zeros);
            EXPECT_EQ(out.left, zeros) << mode << " hq " << hq;
        }
    }
}

TEST(FxShaper, BandOffAddsTheUnshapedRestBack) {
    // A low tone below a low hicut is shaped; a high tone above it passes as residual.
    ShaperRig on, off;
    for (ShaperRig* r : {&on, &off}) {
        r->set(S::kHicut, 0.35f);  // about 200 Hz
        r->set(S::kDrive, 0.0f);
    }
    off.set(S::kBand, 0.0f);
    const auto high = sine(5000.0, 44100.0, 8000, 0.3);
    const double withBand = rms(std::span<const float>(on.run(high).left).subspan(4000));
    const double withoutBand = rms(std::span<const float>(off.run(high).left).subspan(4000));
    EXPECT_LT(withBand, 0.1 * withoutBand);
    EXPECT_NEAR(withoutBand, 0.3 / std::sqrt(2.0), 0.05);
}

TEST(FxShaper, DecimatorQuantisesAndHoldsTheSameInSecondsAtEveryRate) {
    // Bit 0: four levels, so values fall on quarters.
    {
        ShaperRig rig;
        rig.option(S::kMode, 10);
        rig.set(S::kBit, 0.0f);
        Stereo out = rig.run(sine(441.0, 44100.0, 4000, 0.9));
        for (float v : out.left) ASSERT_NEAR(v * 4.0f, std::round(v * 4.0f), 1e-5f) << v;
    }
    // Sample rate 0: held for 220 frames at 44.1 kHz, 5 ms, and 5 ms at 96 kHz too.
    for (float rate : {44100.0f, 96000.0f}) {
        ShaperRig rig(rate);
        rig.option(S::kMode, 10);
        rig.set(S::kSampleRate, 0.0f);
        Stereo out = rig.run(sine(50.0, rate, int(rate * 0.2), 0.9));
        int runs = 0;
        for (size_t i = 1; i < out.left.size(); ++i) runs += out.left[i] != out.left[i - 1];
        const double holdSeconds = 0.2 / double(runs);
        EXPECT_NEAR(holdSeconds, 221.0 / 44100.0, 0.0002) << rate;
    }
}

TEST(FxShaper, OversamplingKeepsAliasingDown) {
    // A 3 kHz tone driven hard into "hard" makes high odd harmonics; those above the Nyquist
    // frequency fold back off the harmonic grid, to 900, 5100, 6900 and 11100 Hz among others.
    // (Folds close to the Nyquist frequency, like 17100 Hz, are where the summing downsampler
    // rejects least; the audible band below is where oversampling must show.)
    auto aliasLevel = [](int hq) {
        ShaperRig rig;
        rig.option(S::kMode, 2);
        rig.set(S::kDrive, 0.8f);
        rig.set(S::kHighQuality, float(hq));
        Stereo out = rig.run(sine(3000.0, 44100.0, 32768, 0.5));
        std::span<const float> tail(out.left.data() + 16384, 16384);
        double alias = 0.0;
        for (double hz : {900.0, 5100.0, 6900.0, 11100.0}) alias += amplitudeAt(tail, hz, 44100.0);
        return alias / amplitudeAt(tail, 3000.0, 44100.0);
    };
    const double plain = aliasLevel(0), oversampled = aliasLevel(1);
    EXPECT_GT(plain, 0.01);
    EXPECT_LT(oversampled, 0.3 * plain);
}

TEST(FxShaper, SkipTestPassesTheBlockAndFreezesTheState) {
    const auto in = noise(2048);
    ShaperRig rig;
    rig.set(S::kWet, 0.0f);
    EXPECT_EQ(rig.run(in).left, in);
    rig.set(S::kWet, 1.0f);
    rig.set(S::kMute, 1.0f);
    EXPECT_EQ(rig.run(in).right, in);

    ShaperRig skipped, straight;
    for (ShaperRig* r : {&skipped, &straight}) {
        r->set(S::kSampleRate, 0.3f);
        r->set(S::kHicut, 0.5f);
        r->set(S::kDrive, 0.5f);
    }
    skipped.run(in);
    straight.run(in);
    skipped.set(S::kMute, 1.0f);
    skipped.run(noise(3000, 0.5f, 3));
    skipped.set(S::kMute, 0.0f);
    EXPECT_EQ(skipped.run(in).left, straight.run(in).left);

    ShaperRig routed;
    routed.set(S::kWet, 0.0f);
    routed.routeConstant(kWetOption);
    EXPECT_NE(routed.run(in).left, in);
}

TEST(FxShaper, EveryModeStaysFiniteAndDeterministic) {
    for (int mode = 0; mode <= 15; ++mode) {
        for (int hq : {0, 1}) {
            for (int band : {0, 1}) {
                ShaperRig a, b;
                for (ShaperRig* r : {&a, &b}) {
                    r->option(S::kMode, mode);
                    r->set(S::kHighQuality, float(hq));
                    r->set(S::kBand, float(band));
                    r->set(S::kDrive, 1.0f);
                    r->set(S::kBit, 0.2f);
                    r->set(S::kSampleRate, 0.5f);
                    r->set(S::kLowcut, 0.3f);
                }
                auto in = noise(3000, 1.0f);
                for (size_t i = 2000; i < in.size(); ++i) in[i] = 0.0f;
                Stereo x = a.run(in), y = b.run(in);
                EXPECT_TRUE(allFinite(x.left) && allFinite(x.right)) << mode;
                EXPECT_EQ(countSubnormals(x.left) + countSubnormals(x.right), 0u) << mode;
                EXPECT_LT(peak(x.left), 20.0) << mode << " hq " << hq << " band " << band;
                EXPECT_EQ(x.left, y.left) << mode;
            }
        }
    }
}

TEST(FxShaper, OutputDoesNotDependOnTheBlockPartition) {
    // Lines, phases and filter states carry across blocks: short, uneven and long blocks give
    // the same samples.
    const auto in = noise(6000);
    for (int mode : {2, 8, 9}) {
        ShaperRig small(44100.0f, 64), large(44100.0f, 1000);
        for (ShaperRig* rp : {&small, &large}) {
            ShaperRig& r = *rp;
            r.option(S::kMode, mode);
            r.set(S::kHighQuality, 1.0f);
            r.set(S::kBand, 0.0f);
            r.set(S::kDrive, 0.6f);
            r.set(S::kSampleRate, 0.4f);
            r.set(S::kBit, 0.3f);
        }
        Stereo a = small.run(in), b = large.run(in);
        EXPECT_EQ(a.left, b.left) << mode;
        EXPECT_EQ(a.right, b.right) << mode;
    }
}
