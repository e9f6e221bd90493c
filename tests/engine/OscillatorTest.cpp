// Table readers, the Classic generator and the unison layout, measured on their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SoundRig.h"
#include "core/ParameterIndexes.h"
#include "engine/PhaseBag.h"
#include "engine/PitchTables.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/MixedTables.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"
#include "engine/osc/Wavetables.h"
#include "support/EveryInstructionSet.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// One reader fed a constant pitch, optionally with a note start on the first sample.
struct ReaderRig {
    std::shared_ptr<const PitchTables> tables = setupFinePitchTables(44100.0f);
    PhaseBag bag{ModuleOscillator::kPoolA, ModuleOscillator::kPoolB, 18};
    // Last written 10 s before the block: long enough ago for a fresh analog start.
    static constexpr int64_t kBlockStart = 10 * 44100;
    TableReader::StartSlot slot;
    TableReader reader;
    std::vector<float> pitch;
    std::vector<int32_t> retrig;
    std::vector<float> out;

    TableReader::Block block(int n, float note, int mode = 2, float fixedStart = 0.0f, bool start = true) {
        pitch.assign(size_t(n), note);
        retrig.assign(size_t(n), 0);
        if (start) retrig[0] = 1;
        out.assign(size_t(n), 0.0f);
        TableReader::Block b;
        b.frames = n;
        b.pitch = pitch.data();
        b.retrig = retrig.data();
        b.bag = &bag;
        b.sharedSlot = &slot;
        b.firstSample = kBlockStart;
        b.sampleRate = 44100.0f;
        b.phaseMode = mode;
        b.fixedStart = fixedStart;
        b.phaseTable = tables->finePhaseTable.data();
        return b;
    }
};

}  // namespace

TEST(OscillatorReader, SawPlaysThePitchOfItsNote) {
    for (float note : {33.0f, 60.0f, 69.0f, 93.5f}) {
        ReaderRig r;
        auto b = r.block(44100, note);
        r.reader.readSaw(b, r.out.data());
        EXPECT_NEAR(frequencyByZeroCrossings(r.out, 44100.0) / noteHz(note), 1.0, 2e-4) << note;
        EXPECT_NEAR(mean(r.out), 0.0, 0.005) << note;  // no DC
        // A ramp of about +-0.66 with the band limit's small overshoot.
        EXPECT_GT(peak(r.out), 0.6) << note;
        EXPECT_LT(peak(r.out), 0.8) << note;
    }
}

TEST(OscillatorReader, PulseFromTwoSawsHalfACycleApart) {
    struct Case {
        float controlA, controlB;
        double evenToOdd;   // harmonic 2 / harmonic 1
        double rmsMin, rmsMax;
    };
    // A 1, B 0.5: a square (no even harmonics); A 1, B 0: silence; A 0.5, B 0.5: half a
    // square over half a saw (odd harmonics 1.5 c / h, even ones 0.5 c / h).
    const Case cases[] = {{1.0f, 0.5f, 0.0, 0.5, 0.8}, {1.0f, 0.0f, 0.0, 0.0, 1e-6}, {0.5f, 0.5f, 1.0 / 6.0, 0.3, 0.6}};
    for (const Case& c : cases) {
        ReaderRig r;
        const int n = 4410 * 4;
        auto b = r.block(n, 57.0f);  // 220 Hz: 44100 / 220 = 200.45 samples
        std::vector<float> a(size_t(n), c.controlA), mix(size_t(n), 0.0f);
        std::vector<int32_t> shift(size_t(n), 2 * int(c.controlB * 4096.0f));
        r.reader.readSawPulseWave(b, Wavetables::get().waveSet(0), a.data(), shift.data(), mix.data(), r.out.data());
        const double v = rms(r.out);
        EXPECT_GE(v, c.rmsMin) << c.controlA << " " << c.controlB;
        EXPECT_LE(v, c.rmsMax) << c.controlA << " " << c.controlB;
        if (v > 0.1) {
            const double h1 = amplitudeAt(r.out, noteHz(57), 44100), h2 = amplitudeAt(r.out, 2 * noteHz(57), 44100);
            EXPECT_NEAR(h2 / h1, c.evenToOdd, 0.03) << c.controlA << " " << c.controlB;
        }
    }
}

TEST(OscillatorReader, WavetableMixCrossfadesToTheWave) {
    ReaderRig r;
    const int n = 8820;
    auto b = r.block(n, 57.0f);
    std::vector<float> a(size_t(n), 0.0f), mix(size_t(n), 1.0f);
    std::vector<int32_t> shift(size_t(n), 0);
    r.reader.readSawPulseWave(b, Wavetables::get().waveSet(0), a.data(), shift.data(), mix.data(), r.out.data());
    // Fully mixed to "Sin": one harmonic only.
    const double h1 = amplitudeAt(r.out, noteHz(57), 44100), h2 = amplitudeAt(r.out, 2 * noteHz(57), 44100);
    EXPECT_NEAR(h1, 1.0, 0.02);
    EXPECT_LT(h2, 0.01);
}

TEST(OscillatorReader, PhaseModesPlaceTheStart) {
    {  // fixed start
        ReaderRig r;
        auto b = r.block(1, 60.0f, 2, 1000.0f);
        r.reader.readSaw(b, r.out.data());
        EXPECT_FLOAT_EQ(r.reader.phase, 1000.0f + r.reader.increment);
        // The shared slot follows the last restart: its phase, increment and sample.
        EXPECT_FLOAT_EQ(r.slot.phase, 1000.0f);
        EXPECT_FLOAT_EQ(r.slot.increment, r.reader.increment);
        EXPECT_EQ(r.slot.sample, ReaderRig::kBlockStart);
    }
    {  // random: the first draw of a fresh bag comes from pool B
        ReaderRig r;
        auto b = r.block(1, 60.0f, 0);
        r.reader.readSaw(b, r.out.data());
        const float start = r.reader.phase - r.reader.increment;
        EXPECT_TRUE(std::count(ModuleOscillator::kPoolB, ModuleOscillator::kPoolB + 18, start) == 1) << start;
    }
    // Analog within 1.5 s of the previous note: within 41 points after the phase the last started
    // sub-voice has reached by now (it started 0.2 s ago at 2000 points, moving 0 or 10.5 a
    // sample); after 1.5 s, a start from the bag as in the random mode.
    struct Analog {
        float increment;
        int64_t samplesAgo;
        float from;   // 0: from the bag
    };
    for (const Analog& a : {Analog{0.0f, 8820, 2000.0f}, Analog{10.5f, 8820, std::fmod(2000.0f + 8820 * 10.5f, 4096.0f)},
                            Analog{0.0f, 66151, 0.0f}}) {
        ReaderRig r;
        r.slot = TableReader::StartSlot{2000.0f, a.increment, ReaderRig::kBlockStart - a.samplesAgo};
        auto b = r.block(1, 60.0f, 1);
        r.reader.readSaw(b, r.out.data());
        const float start = r.reader.phase - r.reader.increment;
        if (a.from == 0.0f) {
            EXPECT_EQ(std::count(ModuleOscillator::kPoolB, ModuleOscillator::kPoolB + 18, start), 1) << start;
            continue;
        }
        EXPECT_GE(start, a.from) << a.increment;
        EXPECT_LE(start, a.from + 41.0f) << a.increment;
    }
    {  // keep: any other mode leaves the phase alone
        ReaderRig r;
        r.reader.phase = 123.0f;
        auto b = r.block(1, 60.0f, 3);
        r.reader.readSaw(b, r.out.data());
        EXPECT_FLOAT_EQ(r.reader.phase, 123.0f + r.reader.increment);
    }
}

TEST(OscillatorReader, SharedSlotPhaseIsTheExactRemainderOfItsAdvance) {
    // The slot's phase at a later sample must be the remainder of the whole advance in double,
    // bit for bit, from a start just below the wrap to distances far beyond 2^32 points (where a
    // reduction that rounds would drift), and fall to 0 where float rounds up to a whole cycle.
    auto exact = [](const TableReader::StartSlot& s, int64_t t) {
        double p = std::fmod(double(s.phase) + double(t - s.sample) * double(s.increment), 4096.0);
        if (p < 0.0) p += 4096.0;
        const float f = float(p);
        return f < 4096.0f ? f : 0.0f;
    };
    const float phases[] = {0.0f, 0.5f, 2000.0f, 4095.9998f, std::nextafter(4096.0f, 0.0f)};
    const float increments[] = {0.0f, 1.0f, 10.5f, 0.0373f, 4096.0f, 1234.567f, 20000.0f, 3.0e6f, -7.25f};
    const int64_t distances[] = {0, 1, 127, 8820, 66150, 44100LL * 3600, 192000LL * 86400 * 30, int64_t(1) << 40};
    int checked = 0;
    for (float phase : phases)
        for (float increment : increments)
            for (int64_t d : distances) {
                const TableReader::StartSlot slot{phase, increment, 1000};
                const float got = slot.phaseAt(1000 + d);
                const float want = exact(slot, 1000 + d);
                ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                    << phase << " + " << d << " x " << increment;
                ASSERT_GE(got, 0.0f);
                ASSERT_LT(got, 4096.0f);
                ++checked;
            }
    EXPECT_EQ(checked, 5 * 9 * 8);
}

TEST(OscillatorReader, AnticlickCrossfadesARestartButNotAFreshStart) {
    for (uint8_t fresh : {uint8_t(0), uint8_t(1)}) {
        ReaderRig r;
        auto warm = r.block(1000, 60.0f, 2, 0.0f);
        r.reader.readSaw(warm, r.out.data());
        r.reader.anticlick = true;
        r.reader.idleFlag = &fresh;
        auto b = r.block(64, 60.0f, 2, 2048.0f);
        r.reader.readSaw(b, r.out.data());
        EXPECT_EQ(r.reader.fading, fresh == 0) << int(fresh);
        // A retrigger while fading neither restarts the phase nor the fade.
        if (!fresh) {
            const float phase = r.reader.phase, fade = r.reader.fade;
            auto again = r.block(1, 60.0f, 2, 100.0f);
            r.reader.readSaw(again, r.out.data());
            EXPECT_FLOAT_EQ(r.reader.phase, phase + r.reader.increment);
            EXPECT_LT(r.reader.fade, fade);
        }
    }
}

TEST(OscillatorReader, WaveChangeWaitsForTheWrapAndFadesWithAnticlick) {
    ReaderRig r;
    r.reader.anticlick = true;
    const float* sine = Wavetables::get().waveSet(0);
    const float* square = Wavetables::get().waveSet(9);
    std::vector<int32_t> shift(4410, 0);
    auto b = r.block(4410, 60.0f, 2, 0.0f);
    r.reader.readShiftedWave(b, sine, shift.data(), r.out.data());
    const float* levelBefore = r.reader.levelA;
    auto c = r.block(4, 60.0f, 2, 0.0f, false);
    r.reader.readShiftedWave(c, square, shift.data(), r.out.data());
    EXPECT_EQ(r.reader.levelA, levelBefore) << "no wrap yet: the old wave still plays";
    auto d = r.block(400, 60.0f, 2, 0.0f, false);
    r.reader.readShiftedWave(d, square, shift.data(), r.out.data());
    EXPECT_NE(r.reader.levelA, levelBefore);
    // The switch is smooth: no step larger than the waves' own slopes allow.
    double maxStep = 0.0;
    for (size_t i = 1; i < r.out.size(); ++i) maxStep = std::max(maxStep, double(std::fabs(r.out[i] - r.out[i - 1])));
    EXPECT_LT(maxStep, 0.25);
}

// A wrap switches to the given wave set, crossfading only where the tables change: a reader's
// first wrap, or one after a pitch change already took it into the set, has nothing to fade
// from (a fade there mixed the wave with a copy of itself held at the wrap's increment).
TEST(OscillatorReader, AWrapCrossfadesOnlyWhenTheTablesChange) {
    const float* sine = Wavetables::get().waveSet(0);
    const float* square = Wavetables::get().waveSet(9);
    struct Case {
        const char* name;
        const float* before;  // played for 4410 samples at note 60 first (null: nothing)
        float note;           // then the square, sample by sample, at this note
        bool fades;
    };
    const Case cases[] = {
        {"a fresh reader's first wraps", nullptr, 60.0f, false},
        {"the same wave played on", square, 60.0f, false},
        {"the wave changed at the same note", sine, 60.0f, true},
        {"the wave changed with a new note", sine, 62.0f, false},
    };
    for (const Case& c : cases) {
        ReaderRig r;
        r.reader.anticlick = true;
        const uint8_t fromSilence = 1;  // the note starts from silence: no restart crossfade
        r.reader.idleFlag = &fromSilence;
        std::vector<int32_t> shift(4410, 0);
        if (c.before) {
            auto b = r.block(4410, 60.0f, 2, 0.0f);
            r.reader.readShiftedWave(b, c.before, shift.data(), r.out.data());
        }
        bool faded = false;
        for (int s = 0; s < 1000; ++s) {
            auto b = r.block(1, c.note, 2, 0.0f, s == 0 && !c.before);
            r.reader.readShiftedWave(b, square, shift.data(), r.out.data());
            faded |= r.reader.fading;
        }
        EXPECT_EQ(faded, c.fades) << c.name;
        EXPECT_EQ(r.reader.wrapSet, square) << c.name;
        EXPECT_TRUE(r.reader.levelA >= square && r.reader.levelA < square + Wavetables::kLevels * Wavetables::kTableStride)
            << c.name;
    }
}

TEST(OscillatorReader, BandLimitLevelsFollowTheNote) {
    const float* set = Wavetables::get().waveSet(9);
    struct Case {
        float note;
        int a, b;
        float w;
    };
    for (Case c : {Case{47, 0, -1, 0.0f}, Case{59, 1, 0, 1.0f / 12}, Case{119, 6, 5, 1.0f / 12}, Case{127, 7, -1, 0.0f}}) {
        ReaderRig r;
        std::vector<int32_t> shift(1, 0);
        auto b = r.block(1, c.note);
        r.reader.readShiftedWave(b, set, shift.data(), r.out.data());
        EXPECT_EQ(r.reader.levelA, set + c.a * Wavetables::kTableStride) << c.note;
        EXPECT_EQ(r.reader.levelB, c.b < 0 ? nullptr : set + c.b * Wavetables::kTableStride) << c.note;
        EXPECT_FLOAT_EQ(r.reader.weightB, c.w) << c.note;
    }
    ReaderRig top;
    auto b = top.block(1, 127.0f);
    top.reader.readSaw(b, top.out.data());
    EXPECT_EQ(top.reader.lastPitchIndex, 162560);
    EXPECT_EQ(top.reader.saw, Wavetables::get().sawTable(127));
}

TEST(OscillatorUnison, StereoGainsPerCountAndWidth) {
    float l[9], r[9];
    unison::stereoGains(1, 1.0f, false, l, r);
    EXPECT_FLOAT_EQ(l[0], 0.5f);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    unison::stereoGains(1, 0.3f, true, l, r);
    EXPECT_FLOAT_EQ(l[0], -0.5f);
    unison::stereoGains(3, 1.0f, false, l, r);
    EXPECT_NEAR(l[0], 0.58f, 1e-6);
    EXPECT_NEAR(r[0], 0.0f, 1e-6);
    EXPECT_NEAR(l[1], 0.203f, 1e-6);
    EXPECT_NEAR(r[1], 0.203f, 1e-6);
    EXPECT_NEAR(l[2], 0.0f, 1e-6);
    EXPECT_NEAR(r[2], 0.58f, 1e-6);
    unison::stereoGains(9, 0.0f, false, l, r);
    EXPECT_NEAR(l[4], 0.09f, 1e-6);  // the centre of nine at half gain
}

TEST(OscillatorUnison, CurvesAndPitchOffsets) {
    EXPECT_FLOAT_EQ(unison::fineCurve(0.0f), -0.99f);
    EXPECT_FLOAT_EQ(unison::fineCurve(1.0f), 0.99f);
    EXPECT_NEAR(unison::fineCurve(0.5f), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(unison::detuneCurve(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(unison::detuneCurve(15.0f / 16.0f), 0.3928f);
    float o[9];
    unison::pitchOffsets(1, 1.0f, 0.3f, 7.0f, 0, o);
    EXPECT_FLOAT_EQ(o[0], 7.0f);
    unison::pitchOffsets(2, 1.0f, 1.0f, 0.0f, 0, o);  // density 1: T100 scaled by the spread
    EXPECT_FLOAT_EQ(o[0], -0.34f);
    EXPECT_FLOAT_EQ(o[1], 0.34f);
    unison::pitchOffsets(9, 0.0f, 0.5f, 0.0f, 3, o);  // "Major3rd"
    const float major[9] = {0, 4, 7, 12, 16, 19, 24, 28, 31};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(o[i], major[i]);
    unison::pitchOffsets(5, 0.0f, 0.5f, 0.0f, 2, o);  // "3_Octave" of five
    const float three[5] = {0, 0, 12, 24, 24};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(o[i], three[i]);
}

namespace {

// Readers as oscgen::playSegments sees them: loadable unless crossfading or held back (a pending
// wave change) for the first `heldBack` samples; a start fades for `startFade` samples. Records
// the segments it is asked to play.
struct SegmentSpy {
    int startFade = 0, heldBack = 0, fadeLeft = 0, pos = 0, starts = 0;
    std::string log;
    bool loadable() const { return fadeLeft == 0 && pos >= heldBack; }
    int fading(int limit) const { return std::min(fadeLeft, limit); }
    int startFades(int limit) const { return std::min(startFade, limit); }
    void startNote(int at) {
        ++starts;
        EXPECT_EQ(at, pos) << "a start is applied on its own sample";
        log += "start@" + std::to_string(at) + " ";
    }
    void play(const char* how, int from, int to) {
        EXPECT_EQ(from, pos) << "segments follow each other";
        EXPECT_LT(from, to);
        log += std::string(how) + std::to_string(from) + "-" + std::to_string(to) + " ";
        fadeLeft = std::max(0, fadeLeft - (to - from));
        pos = to;
    }
    void lanes(int from, int to) {
        EXPECT_TRUE(loadable()) << from;
        play("L", from, to);
    }
    void perSample(int from, int to) { play("S", from, to); }
};

}  // namespace

// How a block is cut around a note start: the lanes up to it, the start applied once on its
// sample and the lanes on from it; a start that crossfades (and a crossfade still running) per
// sample to the crossfade's end, rounded up to the pairs of the oversampled mode; what cannot go
// into the lanes for another reason a stretch at a time until it can.
// The voice works its unison layout out again only when something it is made of changes: a
// change of any of them during a held note must reach the very next block.
TEST(OscillatorUnison, LayoutFollowsEveryControlDuringANote) {
    struct Change {
        int parameter;
        float to;
    };
    const Change changes[] = {
        {P::osc1_uwid, 0.9f}, {P::osc1_udet, 0.7f}, {P::osc1_uden, 0.8f}, {P::osc1_ucnt, EngineHarness::option(6)},
        {P::osc1_uoct, EngineHarness::option(4)}, {P::osc1_fine, 0.6f}, {P::osc1_inv, 1.0f},
    };
    constexpr int kBlock = 128;
    auto setUp = [](SoundRig& r) {
        r.set(P::osc1_ucnt, EngineHarness::option(4));
        r.set(P::osc1_uwid, 0.2f);
        r.set(P::osc1_udet, 0.3f);
        r.set(P::osc1_uden, 0.2f);
        r.noteOn(57);
    };
    SoundRig plain(44100.0f, kBlock);
    setUp(plain);
    std::vector<std::vector<float>> unchanged;
    for (int b = 0; b < 8; ++b)
        unchanged.push_back(plain.take(kBlock));
    ASSERT_GT(rms(unchanged[3]), 0.01) << "silent: the comparison proves nothing";
    for (const Change& c : changes) {
        SCOPED_TRACE(c.parameter);
        SoundRig r(44100.0f, kBlock);
        setUp(r);
        for (int b = 0; b < 8; ++b) {
            if (b == 4) r.set(c.parameter, c.to);
            const std::vector<float> out = r.take(kBlock);
            if (b < 4)
                ASSERT_EQ(out, unchanged[size_t(b)]) << "two engines set up alike differ: the comparison proves nothing";
            else
                EXPECT_NE(out, unchanged[size_t(b)]) << "block " << b;
        }
    }
}

TEST(OscillatorSegments, ABlockIsCutAroundItsNoteStart) {
    struct Case {
        int n, start, align, startFade, fadeLeft, heldBack;
        const char* expected;
    };
    const Case cases[] = {
        {512, -1, 1, 0, 0, 0, "L0-512 "},
        {512, 0, 1, 0, 0, 0, "start@0 L0-512 "},
        {512, 203, 1, 0, 0, 0, "L0-203 start@203 L203-512 "},
        {512, 511, 1, 0, 0, 0, "L0-511 start@511 L511-512 "},
        {512, 203, 1, 200, 0, 0, "L0-203 S203-403 L403-512 "},
        {512, 203, 1, 400, 0, 0, "L0-203 S203-512 "},
        {1024, 406, 2, 399, 0, 0, "L0-406 S406-806 L806-1024 "},
        {512, 300, 1, 0, 100, 0, "S0-100 L100-300 start@300 L300-512 "},
        {512, 50, 1, 0, 100, 0, "S0-100 L100-512 "},  // the per-sample readers meet the start
        {512, 203, 1, 0, 0, 130, "S0-64 S64-128 S128-192 L192-203 start@203 L203-512 "},
        {256, 10, 2, 0, 0, 256, "S0-64 S64-128 S128-192 S192-256 "},
    };
    for (const Case& c : cases) {
        SegmentSpy spy;
        spy.startFade = c.startFade, spy.fadeLeft = c.fadeLeft, spy.heldBack = c.heldBack;
        oscgen::playSegments(c.n, c.start, c.align, spy);
        EXPECT_EQ(spy.log, c.expected) << c.n << " " << c.start;
        EXPECT_EQ(spy.pos, c.n);
        EXPECT_LE(spy.starts, 1);
    }
}

TEST(OscillatorPhaseBag, DrawsEachPoolWithoutReplacementInTurn) {
    PhaseBag bag(ModuleOscillator::kPoolA, ModuleOscillator::kPoolB, 18);
    std::multiset<float> first, second;
    for (int i = 0; i < 18; ++i) first.insert(bag.draw());
    for (int i = 0; i < 18; ++i) second.insert(bag.draw());
    EXPECT_EQ(first, std::multiset<float>(ModuleOscillator::kPoolB, ModuleOscillator::kPoolB + 18));
    EXPECT_EQ(second, std::multiset<float>(ModuleOscillator::kPoolA, ModuleOscillator::kPoolA + 18));
}

TEST(OscillatorReader, SteadySawPathMatchesTheGeneralPath) {
    for (float note : {20.0f, 57.3f, 100.0f}) {
        ReaderRig general, steady;
        auto warm = general.block(1, note, 2, 777.0f);
        general.reader.readSaw(warm, general.out.data());
        auto warm2 = steady.block(1, note, 2, 777.0f);
        steady.reader.readSaw(warm2, steady.out.data());
        auto b = general.block(4096, note, 2, 0.0f, false);
        general.reader.readSaw(b, general.out.data());
        std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
        auto c = steady.block(4096, note, 2, 0.0f, false);
        steady.reader.readSawSteady(c, note, left.data(), right.data(), 0.5f, -0.25f);
        std::vector<float> diffL(4096), diffR(4096);
        for (size_t i = 0; i < 4096; ++i) {
            diffL[i] = left[i] - 0.5f * general.out[i];
            diffR[i] = right[i] + 0.25f * general.out[i];
        }
        // The float phase of the general path drifts by a fraction of a point over a long run;
        // the fixed-point steady path stays on the exact phase.
        EXPECT_LT(rms(diffL), 2e-3) << note;
        EXPECT_LT(rms(diffR), 1e-3) << note;
        const double exact = std::fmod(777.0 + double(steady.reader.increment) * 4097.0, 4096.0);
        EXPECT_NEAR(steady.reader.phase, exact, 0.01) << note;
        EXPECT_NEAR(general.reader.phase, exact, 0.5) << note;
    }
}

TEST(OscillatorReader, PhaseModulatedReadWrapsAnyDeviation) {
    const float* sine = Wavetables::get().waveSet(0);
    for (float pm : {0.0f, 1024.0f, -1024.0f, 4096.0f, -8192.0f, 8191.5f, -0.25f}) {
        ReaderRig r;
        const int n = 2000;
        auto b = r.block(n, 60.0f, 2, 0.0f);
        std::vector<float> dev(size_t(n), pm);
        r.reader.readWavePm(b, sine, dev.data(), r.out.data());
        ReaderRig plain;
        auto c = plain.block(n, 60.0f, 2, 0.0f);
        plain.reader.readWave(c, sine, plain.out.data());
        // The same sine, shifted by pm points.
        for (int i = 0; i < n; i += 97) {
            const double phase = (plain.reader.increment * i + pm) * 2.0 * 3.141592653589793 / 4096.0;
            ASSERT_NEAR(r.out[size_t(i)], std::sin(phase), 2e-3) << pm << " at " << i;
        }
    }
}

TEST(OscillatorReader, SyncMasterFlagsEveryCycleAndTheSlaveRestarts) {
    ReaderRig master;
    const int n = 44100;
    auto b = master.block(n, 69.0f, 2, 0.0f);
    std::vector<float> sync(size_t(n), 0.0f);
    master.reader.readSyncMaster(b, sync.data(), master.out.data());
    const double flags = std::count(sync.begin(), sync.end(), 1.0f);
    EXPECT_NEAR(flags, 440.0, 1.0);
    EXPECT_NEAR(master.out[0], -1.0f, 0.01f);  // read a quarter cycle early: sin at 3/4 cycle

    ReaderRig slave;
    auto c = slave.block(n, 76.0f, 2, 0.0f);
    std::vector<float> a(size_t(n), 0.0f), mix(size_t(n), 0.0f);
    slave.reader.readSyncedSaw(c, Wavetables::get().waveSet(0), sync.data(), a.data(), mix.data(), slave.out.data());
    // Hard-synced to the master: on every flagged sample the slave plays its phase 0.
    const float atZero = Wavetables::get().sawTable(76)[0];
    int checked = 0;
    for (int i = 1; i < n; ++i)
        if (sync[size_t(i)] == 1.0f) {
            ASSERT_FLOAT_EQ(slave.out[size_t(i)], atZero) << i;
            ++checked;
        }
    EXPECT_GT(checked, 400);
}

TEST(OscillatorReader, SawPwmBiasTermsFollowControlB) {
    for (float cb : {0.0f, 1.0f}) {
        ReaderRig r, saw;
        const int n = 1000;
        auto b = r.block(n, 57.0f, 2, 0.0f);
        std::vector<float> ctrlB(size_t(n), cb), mix(size_t(n), 0.0f);
        std::vector<int32_t> shift(size_t(n), 2 * int(cb * 4096.0f));
        r.reader.readSawPwm(b, Wavetables::get().waveSet(0), 2, shift.data(), ctrlB.data(), mix.data(), r.out.data());
        auto c = saw.block(n, 57.0f, 2, 0.0f);
        saw.reader.readSaw(c, saw.out.data());
        for (int i = 0; i < n; i += 37) {
            const float g = saw.out[size_t(i)] + 0.7f;
            if (cb == 0.0f) {
                ASSERT_NEAR(r.out[size_t(i)], 1.3f * g - 0.8f, 1e-5) << i;  // u = 0
            }
        }
        if (cb == 1.0f) {
            EXPECT_LT(rms(r.out), 1e-5);  // the shift wraps to 0: u = 0 and no bias left
        }
    }
}

TEST(OscillatorReader, SteadyPulseAndWavePathMatchesTheGeneralPath) {
    struct Case {
        float note, controlA, controlB, mix;
    };
    for (Case c : {Case{50.0f, 0.5f, 0.3f, 0.4f}, Case{64.5f, 1.0f, 0.5f, 0.0f}, Case{77.0f, 0.0f, 0.7f, 1.0f},
                   Case{100.0f, 0.2f, 0.1f, 0.9f}}) {
        const float* set = Wavetables::get().waveSet(30);
        const int n = 4096;
        std::vector<float> a(n, c.controlA), mix(n, c.mix);
        std::vector<int32_t> shift(n, 2 * int(c.controlB * 4096.0f));
        ReaderRig general, steady;
        // Warm both up to the same state on the general path, past the first wrap.
        for (ReaderRig* r : {&general, &steady}) {
            auto warm = r->block(2048, c.note, 2, 100.0f);
            r->reader.readSawPulseWave(warm, set, a.data(), shift.data(), mix.data(), r->out.data());
        }
        ASSERT_EQ(steady.reader.wrapSet, set);
        auto b = general.block(n, c.note, 2, 0.0f, false);
        general.reader.readSawPulseWave(b, set, a.data(), shift.data(), mix.data(), general.out.data());
        std::vector<float> left(n, 0.0f), right(n, 0.0f);
        auto s = steady.block(n, c.note, 2, 0.0f, false);
        steady.reader.readSawPulseWaveSteady(s, c.note, set, c.controlA, shift[0], c.mix, left.data(), right.data(),
                                             1.0f, 0.0f);
        std::vector<float> diff(n);
        for (int i = 0; i < n; ++i) diff[size_t(i)] = left[size_t(i)] - general.out[size_t(i)];
        EXPECT_LT(rms(diff), 2e-3) << c.note;
        EXPECT_GT(rms(left), 0.05) << c.note;
        EXPECT_EQ(peak(right), 0.0);
    }
}

namespace {

// Three sub-voices played twice from the same state: by the per-sample readers and by the lane
// readers (one sub-voice at a time, pitch at control rate), block by block on a pitch curve,
// each block from the same phase.
struct LaneRig {
    static constexpr int kBlock = 512;
    static constexpr int kUnison = 3;
    std::shared_ptr<const PitchTables> tables = setupFinePitchTables(44100.0f);
    const float* set = Wavetables::get().waveSet(30);
    const float offsets[kUnison] = {-0.11f, 0.0f, 0.13f};
    const float left[kUnison] = {0.5f, 0.3f, 0.2f}, right[kUnison] = {0.2f, 0.3f, 0.5f};
    TableReader perSample[kUnison], lanes[kUnison];
    MixedTables mixed;  // the lanes read the premixed waves as in the engine
    bool sawOnly;

    explicit LaneRig(bool sawOnly_) : sawOnly(sawOnly_) {
        // The same start on the per-sample path, past the first wrap, for both.
        std::vector<float> p(4096), out(4096), a(4096, 0.3f), mix(4096, 0.4f);
        std::vector<int32_t> retrig(4096, 0), shift(4096, 2 * int(0.35f * 4096.0f));
        retrig[0] = 1;
        for (TableReader* group : {perSample, lanes})
            for (int i = 0; i < kUnison; ++i) {
                std::fill(p.begin(), p.end(), 50.0f + offsets[i]);
                TableReader::Block b = block(p.data(), retrig.data(), 4096, 2);
                b.fixedStart = 1000.0f * float(i);
                group[i].readSawPulseWave(b, set, a.data(), shift.data(), mix.data(), out.data());
            }
    }
    TableReader::Block block(const float* pitch, const int32_t* retrig, int n, int mode = 3) const {
        TableReader::Block b;
        b.frames = n;
        b.pitch = pitch;
        b.retrig = retrig;
        b.phaseMode = mode;
        b.phaseTable = tables->finePhaseTable.data();
        return b;
    }
    // One block of pitch (note / 127 per sample) and controls into both pairs of outputs.
    void render(const float* pitch, const float* controlA, const int32_t* shift, const float* mix, float* outL,
                float* outR, float* laneL, float* laneR) {
        std::vector<float> p(kBlock), sub(kBlock);
        std::vector<int32_t> retrig(kBlock, 0);
        for (int i = 0; i < kUnison; ++i) {
            // The per-sample reader's float phase drifts by up to a point over a few thousand
            // samples (the lanes' fixed-point phase does not): each block starts both together.
            perSample[i].phase = lanes[i].phase;
            for (int s = 0; s < kBlock; ++s) p[size_t(s)] = std::clamp(pitch[s] * 127.0f + offsets[i], 0.0f, 127.0f);
            const TableReader::Block b = block(p.data(), retrig.data(), kBlock);
            if (sawOnly) perSample[i].readSaw(b, sub.data());
            else perSample[i].readSawPulseWave(b, set, controlA, shift, mix, sub.data());
            for (int s = 0; s < kBlock; ++s) outL[s] += sub[size_t(s)] * left[i], outR[s] += sub[size_t(s)] * right[i];
        }
        TableReader* readers[osckernels::kMaxLanes] = {&lanes[0], &lanes[1], &lanes[2]};
        osckernels::Readers state;
        ASSERT_TRUE(osckernels::load(readers, kUnison, sawOnly ? nullptr : set, state));
        osckernels::ClassicBlock c;
        c.frames = kBlock;
        c.unison = kUnison;
        c.sawOnly = sawOnly;
        c.pitch = pitch;
        c.controlA = controlA;
        c.shift = shift;
        c.mix = mix;
        c.offsets = offsets;
        c.leftGains = left;
        c.rightGains = right;
        c.phaseTable = tables->finePhaseTable.data();
        c.mixed = &mixed;
        c.waveSetOff = int32_t(set - Wavetables::get().data());
        c.outLeft = laneL;
        c.outRight = laneR;
        osckernels::classic(c, state);
        osckernels::store(state, readers, kUnison, sawOnly ? nullptr : set);
    }
};

}  // namespace

// The lane readers take the pitch every 16 samples and ramp the increment in between (each
// sample's own where the pitch jumps): on held, vibrato, gliding and jumping pitch they stay
// on the per-sample reader's phase, with the saw alone and with pulse and wave mixed in. Where
// the pitch crosses into another note the band-limited tables change at the next 16-sample step
// instead of the next sample, which is most of the difference of the glide and the jumps
// (measured: held -78 dB, vibrato -71 dB, glide -54 dB, jumps -47 dB at worst).
TEST(OscillatorLanes, FollowThePerSampleReaderOnModulatedPitch) {
    constexpr int kBlocks = 24;
    constexpr int n = kBlocks * LaneRig::kBlock;
    struct Curve {
        const char* name;
        double (*note)(int s);
        double boundDb;
    };
    const Curve curves[] = {
        {"held", [](int) { return 57.3; }, -70.0},
        {"vibrato", [](int s) { return 60.0 + 0.5 * std::sin(2.0 * 3.141592653589793 * 6.0 * s / 44100.0); }, -65.0},
        {"glide", [](int s) { return 40.0 + 30.0 * s / double(n); }, -50.0},
        {"jumps", [](int s) { return 48.0 + 7.0 * ((s + 1000) / 3001); }, -44.0},
    };
    for (bool sawOnly : {true, false})
        for (const Curve& curve : curves) {
            LaneRig rig(sawOnly);
            std::vector<float> outL(n, 0.0f), outR(n, 0.0f), laneL(n, 0.0f), laneR(n, 0.0f), pitch(n), a(n), mix(n);
            std::vector<int32_t> shift(n);
            for (int s = 0; s < n; ++s) {
                pitch[size_t(s)] = float(curve.note(s) / 127.0);
                a[size_t(s)] = 0.3f + 0.2f * float(std::sin(s * 0.001));
                // With stretches of the saw alone and of the wave alone.
                mix[size_t(s)] = s % 4000 < 1000 ? 0.0f : s % 4000 < 2000 ? 1.0f : 0.5f;
                shift[size_t(s)] = 2 * int((0.35f + 0.1f * float(std::sin(s * 0.0003))) * 4096.0f);
            }
            for (int k = 0; k < kBlocks; ++k) {
                const size_t at = size_t(k * LaneRig::kBlock);
                rig.render(pitch.data() + at, a.data() + at, shift.data() + at, mix.data() + at, outL.data() + at,
                           outR.data() + at, laneL.data() + at, laneR.data() + at);
            }
            const std::string what = std::string(curve.name) + (sawOnly ? " saw" : " saw, pulse and wave");
            EXPECT_LT(differenceDb(laneL, outL), curve.boundDb) << what;
            EXPECT_LT(differenceDb(laneR, outR), curve.boundDb) << what;
            EXPECT_TRUE(allFinite(laneL)) << what;
            // The block's phases end where the per-sample readers' do (a fraction of a point apart).
            for (int i = 0; i < LaneRig::kUnison; ++i) {
                const double d = std::fabs(double(rig.lanes[i].phase) - rig.perSample[i].phase);
                EXPECT_LT(std::min(d, 4096.0 - d), 0.5) << what << " sub-voice " << i;
                EXPECT_EQ(rig.lanes[i].lastPitchIndex, rig.perSample[i].lastPitchIndex) << what;
                EXPECT_EQ(rig.lanes[i].increment, rig.perSample[i].increment) << what;
                EXPECT_EQ(rig.lanes[i].saw, rig.perSample[i].saw) << what;
            }
        }
}

// The lanes find a control step's ramps for a vector of sub-voices at once, lane by lane where
// an increment reaches a quarter cycle a sample and at a block's last step: every instruction
// set (4, 8, 16 or 1 sub-voice a vector) must give the same bits, on held, gliding, jumping and
// top-note pitch, in whole and cut-short steps, with the saw alone and with pulse and wave.
TEST(OscillatorLanes, EveryInstructionSetGivesTheSameBits) {
    constexpr int kUnison = 9;
    constexpr int n = 6000;
    auto tables = setupFinePitchTables(44100.0f);
    const float* set = Wavetables::get().waveSet(30);
    // Wide offsets, so that sub-voices far below the top notes share a vector with those at them.
    const float offsets[kUnison] = {-62.0f, -47.5f, -30.3f, -12.1f, -0.7f, 0.0f, 0.6f, 1.3f, 2.2f};
    float gainsL[kUnison], gainsR[kUnison];
    for (int i = 0; i < kUnison; ++i) gainsL[i] = 0.1f + 0.05f * float(i), gainsR[i] = 0.5f - 0.04f * float(i);
    std::vector<float> pitch(n), a(n), mix(n);
    std::vector<int32_t> shift(n);
    for (int s = 0; s < n; ++s) {
        // Held, a glide, jumps, then vibrato about the notes whose increments reach a quarter
        // cycle a sample.
        const double note = s < 1000   ? 57.3
                            : s < 2500 ? 40.0 + 0.02 * (s - 1000)
                            : s < 4000 ? 48.0 + 7.0 * (s / 301 % 3)
                                       : 123.0 + 4.0 * std::sin(2.0 * 3.141592653589793 * s / 4000.0);
        pitch[size_t(s)] = float(note / 127.0);
        a[size_t(s)] = 0.3f + 0.2f * float(std::sin(s * 0.001));
        mix[size_t(s)] = s % 2000 < 500 ? 0.0f : s % 2000 < 1000 ? 1.0f : 0.5f;
        shift[size_t(s)] = 2 * int((0.35f + 0.1f * float(std::sin(s * 0.0003))) * 4096.0f);
    }
    // The wave read from the premixed tables (as in the engine) or from two levels; the premixed
    // pool of 8 evicts as it goes (which never shows in the output).
    const std::pair<bool, bool> reads[] = {{true, true}, {false, true}, {false, false}};  // saw only, premixed
    for (const auto& [sawOnly, premixed] : reads)
        for (int block : {512, 100}) {
            std::vector<float> first;
            const std::string what = std::string(sawOnly ? "saw" : "mix") + (premixed ? " premixed" : " two levels") +
                                     " block " + std::to_string(block);
            onEveryInstructionSet([&] {
                MixedTables mixed(8);
                TableReader readers[kUnison];
                TableReader* r[osckernels::kMaxLanes] = {};
                {
                    // A settled start on the per-sample path (its wave set in place: a wrap of the phase).
                    std::vector<float> p(1024), out(1024), ca(1024, 0.3f), m(1024, 0.4f);
                    std::vector<int32_t> retrig(1024, 0), sh(1024, 2 * int(0.35f * 4096.0f));
                    retrig[0] = 1;
                    for (int i = 0; i < kUnison; ++i) {
                        std::fill(p.begin(), p.end(), 57.3f + 0.1f * float(i));
                        TableReader::Block b;
                        b.frames = 1024, b.pitch = p.data(), b.retrig = retrig.data(), b.phaseMode = 2;
                        b.phaseTable = tables->finePhaseTable.data();
                        b.fixedStart = 400.0f * float(i);
                        readers[i].readSawPulseWave(b, set, ca.data(), sh.data(), m.data(), out.data());
                        r[i] = &readers[i];
                    }
                }
                std::vector<float> left(n), right(n);
                for (int s = 0; s < n; s += block) {
                    osckernels::Readers state;
                    ASSERT_TRUE(osckernels::load(r, kUnison, sawOnly ? nullptr : set, state)) << what << " at " << s;
                    osckernels::ClassicBlock c;
                    c.frames = std::min(block, n - s);
                    c.unison = kUnison;
                    c.sawOnly = sawOnly;
                    c.pitch = pitch.data() + s;
                    c.controlA = a.data() + s;
                    c.shift = shift.data() + s;
                    c.mix = mix.data() + s;
                    c.offsets = offsets;
                    c.leftGains = gainsL;
                    c.rightGains = gainsR;
                    c.phaseTable = tables->finePhaseTable.data();
                    c.mixed = premixed ? &mixed : nullptr;
                    c.waveSetOff = int32_t(set - Wavetables::get().data());
                    c.outLeft = left.data() + s;
                    c.outRight = right.data() + s;
                    osckernels::classic(c, state);
                    osckernels::store(state, r, kUnison, sawOnly ? nullptr : set);
                }
                std::vector<float> all = left;
                all.insert(all.end(), right.begin(), right.end());
                for (const TableReader& reader : readers) all.push_back(reader.phase);
                EXPECT_TRUE(allFinite(all)) << what;
                if (first.empty()) first = all;
                size_t differ = 0;
                for (size_t k = 0; k < all.size(); ++k) differ += std::bit_cast<uint32_t>(all[k]) != std::bit_cast<uint32_t>(first[k]);
                EXPECT_EQ(differ, 0u) << what;
            });
        }
}

// The lanes take a reader whose tables are the given set's (whatever set its last wrap
// recorded, or none: a reader that has just started its first note) and one that has read
// nothing yet, and record the set as its own; not one reading another set's tables, nor one
// in or before a crossfade.
TEST(OscillatorLanes, LoadTakesReadersThatReadTheSet) {
    const float* sine = Wavetables::get().waveSet(0);
    const float* square = Wavetables::get().waveSet(9);
    struct Case {
        const char* name;
        const float* played;  // read first, 40 samples at note 60 (no wrap) or 4410 (wraps)
        int samples;
        bool fading, fadePending;
        bool loads;
    };
    const Case cases[] = {
        {"never read", nullptr, 0, false, false, true},
        {"started, not wrapped yet", square, 40, false, false, true},
        {"wrapped in the set", square, 4410, false, false, true},
        {"started in another set", sine, 40, false, false, false},
        {"wrapped in another set", sine, 4410, false, false, false},
        {"crossfading", square, 4410, true, false, false},
        {"a wave change pending", square, 4410, false, true, false},
    };
    for (const Case& c : cases) {
        ReaderRig r;
        if (c.played) {
            std::vector<int32_t> shift(size_t(c.samples), 0);
            auto b = r.block(c.samples, 60.0f, 2, 0.0f);
            r.reader.readShiftedWave(b, c.played, shift.data(), r.out.data());
        }
        r.reader.fading = c.fading;
        r.reader.fadePending = c.fadePending;
        TableReader* readers[osckernels::kMaxLanes] = {&r.reader};
        osckernels::Readers state;
        ASSERT_EQ(osckernels::load(readers, 1, square, state), c.loads) << c.name;
        if (!c.loads) continue;
        osckernels::store(state, readers, 1, square);
        EXPECT_EQ(r.reader.wrapSet, square) << c.name;
        EXPECT_TRUE(osckernels::load(readers, 1, square, state)) << c.name;
    }
}

// A held note on the lane path plays its exact pitch (within a cent), at any block size.
TEST(OscillatorLanes, AHeldNotePlaysItsExactPitch) {
    for (int block : {512, 37, 1}) {
        auto tables = setupFinePitchTables(44100.0f);
        TableReader reader;
        reader.phase = 123.0f;
        reader.lastPitchIndex = 0;  // anything: the first block looks the pitch up again
        const float note = 61.37f;
        const int n = 44100;
        std::vector<float> left(n, 0.0f), right(n, 0.0f), pitch(n, note / 127.0f);
        const float offset = 0.0f, gain = 1.0f;
        for (int s = 0; s < n; s += block) {
            TableReader* r[osckernels::kMaxLanes] = {&reader};
            osckernels::Readers state;
            ASSERT_TRUE(osckernels::load(r, 1, nullptr, state));
            osckernels::ClassicBlock c;
            c.frames = std::min(block, n - s);
            c.pitch = pitch.data() + s;
            c.offsets = &offset;
            c.leftGains = &gain;
            c.rightGains = &gain;
            c.phaseTable = tables->finePhaseTable.data();
            c.outLeft = left.data() + s;
            c.outRight = right.data() + s;
            osckernels::classic(c, state);
            osckernels::store(state, r, 1, nullptr);
        }
        const double cents = 1200.0 * std::log2(frequencyByZeroCrossings(left, 44100.0) / noteHz(note));
        EXPECT_NEAR(cents, 0.0, 1.0) << block;
        EXPECT_NEAR(peak(left), 0.7, 0.1) << block;
    }
}
