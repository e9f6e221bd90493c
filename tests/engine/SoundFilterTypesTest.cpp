// The voice filter's state-variable, Scorpio, comb and shaper types inside the whole engine:
// sanity over every mode, extreme, note and rate; the bypass of "-" modes; the panic's comb
// reset; identical output for identical input.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundRig.h"
#include "engine/filter/ModuleFilter.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

enum : int {
    kOsc1Count = P::osc1_ucnt, kFlt1Type = P::flt1_type, kFlt1Mode = P::flt1_mode, kFlt1Cut = P::flt1_cut,
    kFlt1Res = P::flt1_res, kFlt2Type = P::flt2_type, kFlt2Mode = P::flt2_mode, kFlt2Cut = P::flt2_cut,
    kFlt2Res = P::flt2_res, kRouting = P::flt_rout, kBalance = P::flt_balance, kKeyTrack = P::flt_keytrack,
};
enum : int { kInfecto = 3, kScorpio = 4, kCombo = 5, kShaper = 6 };

struct TypeModes {
    int type, modes;
};
constexpr TypeModes kTypes[] = {{kInfecto, 4}, {kScorpio, 6}, {kCombo, 4}, {kShaper, 2}};

VoiceFilter* voice(SoundRig& rig, int v) {
    auto* filter = static_cast<ModuleFilter*>(rig.engine().module(APlugin::kFilter));
    return static_cast<VoiceFilter*>(filter->getVoice(v));
}

// Filter 1 alone reaches the output (balance 0, parallel routing).
void filterOneOnly(SoundRig& rig, int type, int mode, float cut, float res) {
    rig.set(kRouting, 1.0f);
    rig.set(kBalance, 0.0f);
    rig.setOption(kFlt1Type, type);
    rig.setOption(kFlt1Mode, mode);
    rig.set(kFlt1Cut, cut);
    rig.set(kFlt1Res, res);
}

}  // namespace

TEST(SoundFilterTypes, FiniteAndBoundedAtEveryModeExtremeNoteAndRate) {
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        SoundRig rig(rate, 256);
        rig.dryOutput();
        rig.set(kKeyTrack, 1.0f);  // full key tracking drives the cutoff to its ends too
        for (const TypeModes& t : kTypes)
            for (int mode = 0; mode < t.modes; ++mode)
                for (float cut : {0.0f, 1.0f})
                    for (float res : {0.0f, 1.0f}) {
                        // Both filters in series, filter 2 on the next mode at the opposite cutoff.
                        rig.set(kRouting, 0.0f);
                        rig.set(kBalance, 0.5f);
                        rig.setOption(kFlt1Type, t.type);
                        rig.setOption(kFlt1Mode, mode);
                        rig.set(kFlt1Cut, cut);
                        rig.set(kFlt1Res, res);
                        rig.setOption(kFlt2Type, t.type);
                        rig.setOption(kFlt2Mode, (mode + 1) % t.modes);
                        rig.set(kFlt2Cut, 1.0f - cut);
                        rig.set(kFlt2Res, res);
                        // Notes 0 to 127, sixteen at a time.
                        for (int first = 0; first < 128; first += 16) {
                            for (int note = first; note < first + 16; ++note) rig.noteOn(note, 127);
                            rig.render(256);
                            for (int note = first; note < first + 16; ++note) rig.noteOff(note);
                        }
                        const auto tag = ::testing::Message() << t.type << "/" << mode << " cut " << cut << " res " << res << " @" << rate;
                        ASSERT_TRUE(allFinite(rig.left) && allFinite(rig.right)) << tag;
                        ASSERT_LT(peak(rig.left), 16.0) << tag;
                        ASSERT_LT(peak(rig.right), 16.0) << tag;
                        ASSERT_EQ(countSubnormals(rig.left) + countSubnormals(rig.right), 0u) << tag;
                        ASSERT_GT(rms(rig.left), 1e-6) << tag << ": the voices sound";
                        rig.clear();
                    }
    }
}

TEST(SoundFilterTypes, CutoffMovesEnergyThroughTheVoice) {
    struct Case {
        int type, mode;
    };
    for (Case c : {Case{kInfecto, 0}, Case{kScorpio, 0}, Case{kScorpio, 1}, Case{kScorpio, 2}, Case{kScorpio, 3}}) {
        auto brightness = [c](float cutoff) {
            SoundRig rig;
            rig.dryOutput();
            filterOneOnly(rig, c.type, c.mode, cutoff, 0.0f);
            rig.noteOn(45);
            rig.render(4410);
            auto x = rig.take(8192);
            double high = 0.0;
            for (int h = 20; h <= 40; ++h) high += amplitudeAt(x, 110.0 * h, 44100.0);
            return high / amplitudeAt(x, 110.0, 44100.0);
        };
        // Two poles at least: the 20th to 40th harmonics fall well over tenfold in amplitude
        // against the fundamental when the corner moves from about 3 kHz down to about 330 Hz.
        EXPECT_GT(brightness(0.9f), 5.0 * brightness(0.4f)) << c.type << "/" << c.mode;
    }
}

TEST(SoundFilterTypes, DashModesPassTheirInputButScorpioHasSix) {
    auto render = [](int type, int mode) {
        SoundRig rig;
        rig.dryOutput();
        filterOneOnly(rig, type, mode, 0.3f, 0.5f);
        rig.noteOn(57);
        rig.render(2048);
        return rig.take(4096);
    };
    const auto off = render(0, 0);
    ASSERT_GT(rms(off), 0.01);
    for (int type : {kInfecto, kCombo}) EXPECT_EQ(render(type, 4), off) << type;
    EXPECT_EQ(render(kShaper, 5), off);
    for (int mode : {4, 5}) {
        const auto filtered = render(kScorpio, mode);
        double difference = 0;
        for (size_t i = 0; i < off.size(); ++i) difference += std::pow(filtered[i] - off[i], 2);
        EXPECT_GT(std::sqrt(difference / double(off.size())), 0.1 * rms(off)) << mode;
    }
    // The shaper's own "-" entries before that reach its kernel, which gives silence.
    EXPECT_EQ(peak(render(kShaper, 2)), 0.0);
}

TEST(SoundFilterTypes, PanicClearsTheCombLinesAndKeepsTheirWritePositions) {
    SoundRig rig;
    rig.dryOutput();
    filterOneOnly(rig, kCombo, 2, 0.5f, 0.9f);
    rig.noteOn(48);
    rig.render(4096);
    VoiceFilter* v = voice(rig, 0);
    double energy = 0;
    const CombLine& first = v->combo[0].lines[0];
    ASSERT_GT(first.length, 0);
    for (int32_t i = 0; i < first.length; ++i) energy += std::fabs(first.samples[i]);
    ASSERT_GT(energy, 1.0) << "the comb of the sounding voice holds its signal";
    const int32_t write = v->combo[0].lines[0].write;
    rig.engine().panic();
    for (const ComboState& c : v->combo)
        for (const CombLine& line : c.lines)
            for (int32_t i = 0; i < line.length; ++i) ASSERT_EQ(line.samples[i], 0.0f);
    EXPECT_EQ(v->combo[0].lines[0].write, write);
}

// The comb's lines handed over by the setting side before the comb is selected play as the lines
// made at preparation do, bit for bit; handed over once a comb has played, they are not taken (the
// lines it played on go on) until the next preparation; a preparation starts them silent, and one
// at a rate they are too short for makes its own.
TEST(SoundFilterTypes, CombLinesHandedOverPlayAsThoseMadeAtPreparation) {
    auto filterOf = [](SoundRig& rig) { return static_cast<ModuleFilter*>(rig.engine().module(APlugin::kFilter)); };
    const float combo = float(kCombo) / 999.0f;
    auto play = [&](int handOver, float rate) {
        // handOver: 0 never, 1 before the comb is selected, 2 after it played a while.
        SoundRig rig(rate, 256);
        rig.dryOutput();
        if (handOver == 1) rig.engine().prepareForValue(kFlt2Type, combo, rate);
        filterOneOnly(rig, kCombo, 2, 0.45f, 0.9f);
        rig.set(kFlt2Type, combo);
        rig.noteOn(48);
        rig.noteOn(55);
        rig.render(4096);
        if (handOver == 2) rig.engine().prepareForValue(kFlt1Type, combo, rate);
        rig.render(2048);
        rig.engine().panic();
        rig.noteOn(60);
        rig.render(4096);
        // A new preparation starts the lines silent again, wherever they come from.
        rig.engine().setSampleRateAndBlockSize(rate, 512);
        EXPECT_TRUE(rig.engine().prepare());
        rig.noteOn(67);
        rig.render(4096);
        // Lines handed over late are taken by the next preparation.
        EXPECT_EQ(filterOf(rig)->combLinesProvided(), handOver != 0) << handOver;
        return rig.left;
    };
    for (float rate : {44100.0f, 96000.0f}) {
        const auto made = play(0, rate);
        EXPECT_GT(rms(made), 0.005);
        EXPECT_EQ(play(1, rate), made) << rate;
        EXPECT_EQ(play(2, rate), made) << rate;
    }
    // Lines handed over at 44.1 kHz are too short at 96 kHz: the preparation writes the arena's.
    SoundRig rig(44100.0f, 256);
    rig.engine().prepareForValue(kFlt1Type, combo, 44100.0f);
    rig.setOption(kFlt1Type, kCombo);
    rig.render(256);
    ASSERT_TRUE(filterOf(rig)->combLinesProvided());
    rig.engine().setSampleRateAndBlockSize(96000.0f, 256);
    ASSERT_TRUE(rig.engine().prepare());
    EXPECT_FALSE(filterOf(rig)->combLinesProvided());
    EXPECT_EQ(voice(rig, 3)->combo[1].lines[1].length, CombLine::lengthFor(96000));
    // Other values need nothing.
    SoundRig other;
    other.engine().prepareForValue(kFlt1Type, float(kScorpio) / 999.0f, 44100.0f);
    other.engine().prepareForValue(P::osc1_type, combo, 44100.0f);
    other.setOption(kFlt1Type, kCombo);
    other.render(512);
    EXPECT_FALSE(filterOf(other)->combLinesProvided());
}

TEST(SoundFilterTypes, IdenticalInputGivesIdenticalOutput) {
    for (const TypeModes& t : kTypes) {
        // Both instances render over the same stretch of time, block by block.
        SoundRig a, b;
        for (SoundRig* r : {&a, &b}) {
            r->setOption(kOsc1Count, 3);
            filterOneOnly(*r, t.type, t.modes - 1, 0.6f, 0.7f);
            r->set(kKeyTrack, 0.8f);
            for (int n : {48, 55, 64}) r->noteOn(n, 90);
        }
        for (int block = 0; block < 40; ++block) a.render(512), b.render(512);
        ASSERT_EQ(a.left.size(), b.left.size());
        EXPECT_EQ(a.left, b.left) << t.type;
        EXPECT_EQ(a.right, b.right) << t.type;
        EXPECT_GT(rms(a.left), 0.005) << t.type;
    }
}
