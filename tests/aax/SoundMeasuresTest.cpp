// The measures the factory library is judged by (tools/factorygen/SoundMeasures): the gated,
// K-weighted loudness on signals whose loudness the broadcast standard fixes, and the spectral and
// distance measures on signals whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "tools/factorygen/SoundMeasures.h"

namespace zelvo::test {
namespace {

constexpr double kRate = audition::kRate;

// Sine segments one after another: {frequency Hz, peak dBFS, seconds}, on the left channel and on
// the right one when both is set.
struct Segment {
    double hz, peakDb, seconds;
};
audition::Stereo sines(const std::vector<Segment>& segments, bool both) {
    audition::Stereo s;
    double phase = 0.0;
    for (const Segment& seg : segments) {
        const double a = std::pow(10.0, seg.peakDb / 20.0);
        for (int i = 0; i < int(seg.seconds * kRate); ++i) {
            const float x = float(a * std::sin(phase));
            phase += 2.0 * M_PI * seg.hz / kRate;
            s.left.push_back(x);
            s.right.push_back(both ? x : 0.0f);
        }
    }
    return s;
}

// The gain in dB of the standard's published K-weighting filter at 48 kHz, at hz.
double publishedKGainDb(double hz) {
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / 48000.0);
    auto biquad = [&](double b0, double b1, double b2, double a1, double a2) {
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    };
    const auto h = biquad(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585) *
                   biquad(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return 20.0 * std::log10(std::abs(h));
}

TEST(SoundMeasures, IntegratedLoudnessReadsWhatTheStandardFixes) {
    ASSERT_EQ(kRate, 48000.0);
    struct Case {
        const char* what;
        std::vector<Segment> segments;
        bool both;
        double lufs;
    } cases[] = {
        // A 1 kHz sine at full scale in one channel reads -3.01; at -23 dBFS in both, -23.
        {"0 dBFS in one channel", {{997.0, 0.0, 3.0}}, false, -3.01},
        {"-23 dBFS in both channels", {{997.0, -23.0, 3.0}}, true, -23.0},
        // Quieter parts 13 LU down fall under the relative gate: the loud middle alone counts
        // (ungated the mean would read -24.2).
        {"relative gate", {{997.0, -36.0, 2.0}, {997.0, -23.0, 12.0}, {997.0, -36.0, 2.0}}, true, -23.0},
        // What lies under -70 is not heard at all, though the relative gate would keep it (-68 ungated).
        {"absolute gate", {{997.0, -72.0, 4.0}, {997.0, -66.0, 4.0}}, true, -66.0},
        {"only under the absolute gate", {{997.0, -75.0, 2.0}}, true, -200.0},
        {"shorter than one block", {{997.0, -20.0, 0.3}}, true, -200.0},
    };
    for (const Case& c : cases) {
        const audition::Stereo s = sines(c.segments, c.both);
        EXPECT_NEAR(audition::integratedLoudness(s), c.lufs, 0.15) << c.what;
    }
    // The weighting across frequency: the standard's own filter's gain, to a tenth of a dB
    // (the low cut's rise makes the block edges matter little over 3 s).
    for (double hz : {30.0, 60.0, 200.0, 997.0, 3000.0, 10000.0, 16000.0}) {
        const audition::Stereo s = sines({{hz, -20.0, 3.0}}, true);
        EXPECT_NEAR(audition::integratedLoudness(s), -20.0 - 0.691 + publishedKGainDb(hz), 0.1) << hz << " Hz";
    }
}

TEST(SoundMeasures, SpectrumWidthAndDistanceTellSoundsApart) {
    const audition::Stereo low = sines({{100.0, -10.0, 2.0}}, true), high = sines({{4000.0, -10.0, 2.0}}, true);
    const audition::Heard lowHeard = audition::hear(low), highHeard = audition::hear(high);
    EXPECT_GT(audition::shareBelow(lowHeard, 250.0), 0.99);
    EXPECT_LT(audition::shareBelow(highHeard, 3000.0), 0.01);
    EXPECT_NEAR(audition::centroidHz(highHeard), 4000.0, 40.0);
    EXPECT_NEAR(lowHeard.peakDb, -10.0, 0.01);
    EXPECT_EQ(lowHeard.sideToMidDb, -200.0) << "the same on both channels is mono";

    // Noise, wide (independent channels) and narrow (the same on both), and the same wide noise 20 dB down.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    audition::Stereo wide, narrow, quiet;
    for (int i = 0; i < int(2.0 * kRate); ++i) {
        const float l = gauss(random), r = gauss(random);
        wide.left.push_back(l), wide.right.push_back(r);
        narrow.left.push_back(l), narrow.right.push_back(l);
        quiet.left.push_back(0.1f * l), quiet.right.push_back(0.1f * r);
    }
    const audition::Heard wideHeard = audition::hear(wide), quietHeard = audition::hear(quiet);
    EXPECT_NEAR(wideHeard.sideToMidDb, 0.0, 0.2);
    // The distance ignores level, the change does not; a change of width alone is a change.
    EXPECT_LT(audition::soundDistance(wideHeard, quietHeard), 0.5);
    EXPECT_NEAR(audition::soundChange(wideHeard, quietHeard), 20.0, 0.5);
    EXPECT_GT(audition::soundChange(wideHeard, audition::hear(narrow)), 10.0);
    // Two pure tones: two of the 28 bands 60 dB apart, the envelopes the same.
    EXPECT_NEAR(audition::soundDistance(lowHeard, highHeard), 2.0 * 60.0 / 28.0, 1.0);
    EXPECT_EQ(audition::soundChange(lowHeard, lowHeard), 0.0);
    EXPECT_EQ(audition::differenceDb(low, low), -300.0);
    EXPECT_NEAR(audition::differenceDb(wide, quiet), 20.0 * std::log10(0.9), 0.05);
}

}  // namespace
}  // namespace zelvo::test
