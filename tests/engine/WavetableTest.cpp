// The constant tables: format, band levels, peaks, the exactly given waves and the saws.
#include "engine/osc/Wavetables.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using zelvo::test::harmonicAmplitudes;

namespace {

constexpr int kN = Wavetables::kPoints;

std::vector<float> values(const float* table) {
    std::vector<float> v(kN);
    for (int j = 0; j < kN; ++j) v[std::size_t(j)] = table[j];
    return v;
}

const char* const kNames[Wavetables::kWaves] = {
    "Sin", "Tri", "TriSine", "Para_1", "Para_2", "Para_3", "Para_4", "Bass_1", "Bass_2", "Bass_3", "Bass_4",
    "Piano_A1", "Piano_A2", "Piano_A3", "Piano_A4", "Violin_1", "Violin_2", "Violin_3", "Oboe", "Sitar",
    "Bayan_1", "Bayan_2", "Guitar_1", "Guitar_2", "Guitar_3", "Organ_1", "Organ_2", "Organ_3", "Brass_1",
    "Brass_2", "Vocal_1", "Vocal_2", "Vocal_3", "Vocal_4", "Vocal_5", "Vocal_6", "Robo_1", "Robo_2", "Robo_3",
    "Synth_1", "Synth_2", "Synth_3", "Inter_1", "Inter_2", "FM_1", "FM_2", "FM_3", "Alarm_1", "Alarm_2"};

}  // namespace

TEST(Wavetable, NamesFollowTheWaveOptionList) {
    for (int w = 0; w < Wavetables::kWaves; ++w) EXPECT_STREQ(Wavetables::waveName(w), kNames[w]) << w;
}

// The tables are computed when the program is built and linked in: they must be, bit for bit,
// what the design code computes in the engine itself.
TEST(Wavetable, LinkedTablesAreWhatTheDesignComputes) {
    std::vector<float> computed(Wavetables::floatCount(), -1.0f);
    Wavetables::design(computed.data());
    const float* linked = Wavetables::get().data();
    size_t differ = 0;
    for (size_t i = 0; i < computed.size(); ++i) differ += std::memcmp(&computed[i], &linked[i], sizeof(float)) != 0;
    EXPECT_EQ(differ, 0u);
    // Page-aligned, so that pinning covers the table pages exactly.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(linked) % 4096, 0u);
}

TEST(Wavetable, EveryTableRepeatsItsFirstPointForTheWrap) {
    const Wavetables& t = Wavetables::get();
    ASSERT_EQ(Wavetables::floatCount() % Wavetables::kTableStride, 0u);
    for (std::size_t table = 0; table < Wavetables::floatCount() / Wavetables::kTableStride; ++table) {
        const float* p = t.data() + table * Wavetables::kTableStride;
        ASSERT_EQ(p[kN], p[0]) << "table " << table;
        for (int j = kN + 1; j < Wavetables::kTableStride; ++j) ASSERT_EQ(p[j], 0.0f) << "table " << table;
    }
}

TEST(Wavetable, SinAndTriAreTheExactSeries) {
    const Wavetables& t = Wavetables::get();
    const float* sine = t.waveLevel(0, 0);
    const float* tri = t.waveLevel(1, 0);
    double triPeak = 0.0;
    for (int j = 0; j < kN; ++j) {
        ASSERT_NEAR(sine[j], std::sin(2.0 * std::numbers::pi * j / kN), 2e-6) << j;
        double v = 0.0;
        for (int h = 1; h <= 127; h += 2)
            v += 8.0 / (std::numbers::pi * std::numbers::pi) * (((h - 1) / 2) % 2 ? -1.0 : 1.0) / (h * h) *
                 std::sin(2.0 * std::numbers::pi * h * j / kN);
        ASSERT_NEAR(tri[j], v, 2e-6) << j;
        triPeak = std::max(triPeak, std::fabs(double(tri[j])));
    }
    EXPECT_NEAR(triPeak, 0.9968, 0.0005);
}

// Level k is level 0 truncated to harmonics 1 .. 128 >> k, with no DC anywhere.
TEST(Wavetable, LevelsAreTruncatedSeriesOfLevelZeroWithoutDc) {
    const Wavetables& t = Wavetables::get();
    for (int w = 0; w < Wavetables::kWaves; ++w) {
        const auto base = harmonicAmplitudes(values(t.waveLevel(w, 0)), 160);
        for (int h = 129; h <= 160; ++h) ASSERT_LT(base[std::size_t(h)], 1e-5) << kNames[w] << " h" << h;
        for (int k = 0; k < Wavetables::kLevels; ++k) {
            const int limit = 128 >> k;
            const auto spec = harmonicAmplitudes(values(t.waveLevel(w, k)), 2 * limit + 2);
            ASSERT_LT(spec[0], 1e-5) << kNames[w] << " level " << k << " DC";
            for (int h = 1; h <= 2 * limit + 2; ++h) {
                double want = h <= limit ? base[std::size_t(h)] : 0.0;
                ASSERT_NEAR(spec[std::size_t(h)], want, 1e-5) << kNames[w] << " level " << k << " h" << h;
            }
        }
    }
}

TEST(Wavetable, DesignedWavesPeakNearOneAndKeepAnAudibleFundamental) {
    const Wavetables& t = Wavetables::get();
    for (int w = 2; w < Wavetables::kWaves; ++w) {
        double p = zelvo::test::peak(values(t.waveLevel(w, 0)));
        EXPECT_GE(p, 0.958) << kNames[w];
        EXPECT_LE(p, 1.033) << kNames[w];
        // Notes 120 and above read level 7 alone; a wave must not vanish there.
        EXPECT_GT(zelvo::test::peak(values(t.waveLevel(w, 7))), 0.1) << kNames[w];
    }
}

// Each designed spectrum carries the character its name promises.
TEST(Wavetable, SpectraMatchTheirNames) {
    const Wavetables& t = Wavetables::get();
    auto spectrum = [&](const char* name) {
        for (int w = 0; w < Wavetables::kWaves; ++w)
            if (std::string(kNames[w]) == name) return harmonicAmplitudes(values(t.waveLevel(w, 0)), 128);
        ADD_FAILURE() << name;
        return std::vector<double>(129, 0.0);
    };
    auto strongest = [](const std::vector<double>& s, int from, int to) {
        int best = from;
        for (int h = from; h <= to; ++h)
            if (s[std::size_t(h)] > s[std::size_t(best)]) best = h;
        return best;
    };
    auto energy = [](const std::vector<double>& s, int from, int to) {
        double e = 0.0;
        for (int h = from; h <= to; ++h) e += s[std::size_t(h)] * s[std::size_t(h)];
        return e;
    };
    // Vowels: the second formant shows as a local spectral peak where the vowel puts it.
    struct Vowel {
        const char* name;
        int lo, hi;  // harmonic range that holds the strongest partial above harmonic 6
    };
    for (Vowel v : {Vowel{"Vocal_1", 7, 10}, Vowel{"Vocal_2", 13, 15}, Vowel{"Vocal_3", 16, 19}}) {
        auto s = spectrum(v.name);
        int h = strongest(s, 7, 40);
        EXPECT_GE(h, v.lo) << v.name;
        EXPECT_LE(h, v.hi) << v.name;
    }
    // Basses keep their energy in the lowest harmonics.
    for (const char* name : {"Bass_1", "Bass_2", "Bass_3"}) {
        auto s = spectrum(name);
        EXPECT_GT(energy(s, 1, 3), 4.0 * energy(s, 4, 128)) << name;
    }
    // Organ_1 is three drawbars: harmonics 1-3 only.
    auto organ = spectrum("Organ_1");
    EXPECT_LT(energy(organ, 4, 128), 1e-8);
    // Alarms are shrill: more energy above harmonic 3 than below.
    for (const char* name : {"Alarm_1", "Alarm_2"}) {
        auto s = spectrum(name);
        EXPECT_GT(energy(s, 4, 128), energy(s, 1, 3)) << name;
    }
    // Bass_2 and the square family are odd-heavy.
    auto b2 = spectrum("Bass_2");
    EXPECT_GT(b2[3], 5.0 * b2[2]);
}

TEST(Wavetable, SawtoothTablesAreBandLimitedRisingRamps) {
    const Wavetables& t = Wavetables::get();
    struct Case {
        int note;
        int minHarmonics, maxHarmonics;  // last harmonic above 1 % of the ramp's amplitude
    };
    for (Case c : {Case{60, 75, 84}, Case{96, 8, 10}, Case{69, 44, 50}}) {
        auto s = harmonicAmplitudes(values(t.sawTable(c.note)), 200);
        int last = 0;
        for (int h = 1; h <= 200; ++h)
            if (s[std::size_t(h)] > 0.01 * 0.4175 / h) last = h;
        EXPECT_GE(last, c.minHarmonics) << c.note;
        EXPECT_LE(last, c.maxHarmonics) << c.note;
        const double f0 = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        EXPECT_LT(last * f0, 22050.0) << c.note;
        EXPECT_NEAR(s[1], 0.4175, 1e-4) << c.note;
        EXPECT_NEAR(s[2], 0.4175 / 2, 1e-4) << c.note;
    }
    // A low note is a ramp from about -0.66 to +0.66 that drops at position 0.
    auto low = values(t.sawTable(30));
    EXPECT_LT(low[40], -0.6f);
    EXPECT_NEAR(low[kN / 2], 0.0f, 0.01f);
    EXPECT_GT(low[kN - 40], 0.6f);
    EXPECT_LT(low[kN / 4], low[kN / 2]);
    // Table 127 is -0.5 sin.
    const float* top = t.sawTable(127);
    for (int j = 0; j < kN; j += 7) ASSERT_NEAR(top[j], -0.5 * std::sin(2.0 * std::numbers::pi * j / kN), 2e-6);
}

TEST(Wavetable, BandLimitLevelsPerNote) {
    struct Case {
        int note, a, b;
        float w;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0f},         {47, 0, 0, 0.0f},          {48, 1, 0, 1.0f},   {59, 1, 0, 1.0f / 12.0f},
        {60, 2, 1, 1.0f},        {119, 6, 5, 1.0f / 12.0f}, {120, 7, 0, 0.0f}, {127, 7, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const auto& b = Wavetables::bandLimit(c.note);
        EXPECT_EQ(b.levelA, c.a) << c.note;
        EXPECT_EQ(b.levelB, c.b) << c.note;
        EXPECT_FLOAT_EQ(b.weightB, c.w) << c.note;
    }
}

TEST(Wavetable, PinningIsCountedAndHarmless) {
    const bool first = Wavetables::pin();
    EXPECT_EQ(Wavetables::pin(), first);
    Wavetables::unpin();
    Wavetables::unpin();
    Wavetables::unpin();  // an extra unpin changes nothing
    EXPECT_EQ(Wavetables::pin(), first);
    Wavetables::unpin();
}
