#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <hwy/targets.h>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/lfo/LfoKernels.h"
#include "engine/lfo/LfoTables.h"
#include "engine/lfo/LfoWaves.h"
#include "engine/modules/ModuleLfo.h"
#include "support/EveryInstructionSet.h"
#include "support/SignalAnalysis.h"
#include "core/ParameterIndexes.h"

// One LFO module on its own: the test writes the note streams, the amplitude envelope's flags,
// the play mode and the engine clock, and reads the voices' output buffers.
namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kMono = 16;
constexpr double kPi = 3.14159265358979323846;

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

float fakeNow = 0.0f;
float fakeClock() { return fakeNow; }

struct LfoRig {
    explicit LfoRig(float rate = kRate, int block = kBlock) : block(block) {
        context.sampleRate = rate;
        context.blockSize = block;
        EXPECT_TRUE(context.allocateArena());
        matrix.setContext(&context);
        // LFO1's destinations: Rate, Sym, Phase, Form (morph), Amp; and All_LFO_Rate.
        matrix.mapParameter(P::lfo1_rate, 81, 0);
        matrix.mapParameter(P::lfo1_sym, 82, 0);
        matrix.mapParameter(P::lfo1_phase, 83, 0);
        matrix.mapParameter(P::lfo1_morph, 84, 0);
        matrix.mapParameter(P::lfo1_amp, 85, 0);
        matrix.mapParameter(P::lfo_all_rt, 228, 0);
        lfo.init(&rates, &context, &matrix, "lfo1");
        lfo.create();
        for (int s = 0; s < 10; ++s)
            lfo.registerParameter(s, P::lfo1_rate + s);
        lfo.registerParameter(ModuleLfo::kDrift, P::drift);
        lfo.setSampleRate(rate);
        lfo.setBlockSize(block);
        matrix.setBlockSize(block);
        for (int v = 0; v < 17; ++v) {
            active[v] = 0;
            fresh[v] = 1;
            activeTable[v] = &active[v];
            freshTable[v] = &fresh[v];
            streams[v].assign(static_cast<size_t>(block) + 8, NoteEvent{0.47f, 0, 0, 0});
            context.noteStreams[v] = streams[v].data();
        }
        context.voiceActive = activeTable;
        context.envelopeStateC = freshTable;
        constant10.assign(static_cast<size_t>(block) + 8, 0.1f);
        matrix.setSourceShared(kSrcConstant10, constant10.data());
        lfo.setClock(&fakeClock);
        fakeNow = 0.0f;
        // A plain rising ramp 0..1: Tri with morph 1, sym 1, amplitude 1.
        set(ModuleLfo::kForm, opt(ModuleLfo::kTri));
        setMorph(1.0f);
        setSym(1.0f);
        set(ModuleLfo::kAmp, 1.0f);
    }
    void set(int slot, float v) { lfo.setParameter(slot, v); }
    // Morph and sym glide toward new values; tests that measure shapes put them in place.
    void setMorph(float v) {
        set(ModuleLfo::kMorph, v);
        lfo.morph.jumpTo(v);
    }
    void setSym(float v) {
        set(ModuleLfo::kSym, v);
        lfo.sym.jumpTo(v);
    }
    // Note start on voice v at a sample of the next rendered block.
    void noteStart(int v, int offset) { starts.push_back({v, offset}); }
    // Routes Constant_10% (0.1) into destination option value `target` at full amount.
    void routeConstant(int target) {
        matrix.setSlotParameter(0, opt(kSrcConstant10 + 1));
        matrix.setSlotParameter(2, 1.0f);
        matrix.setSlotParameter(3, opt(target));
        matrix.rebuild();
    }
    // Renders `samples` in blocks; returns voice v's output.
    std::vector<float> run(int samples, int v = kMono, int use = 2) {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(samples));
        while (samples > 0) {
            const int n = std::min(samples, block);
            for (auto& s : streams)
                for (auto& e : s)
                    e.lfoCode = 0;
            std::vector<std::pair<int, int>> later;
            for (auto [voice, offset] : starts) {
                if (offset < n)
                    streams[voice][static_cast<size_t>(offset)].lfoCode = 1;
                else
                    later.push_back({voice, offset - n});
            }
            starts = later;
            lfo.process(n, use);
            context.renderedFrames += n;   // as the engine counts its frames
            const float* o = lfo.getVoiceOutputs(0)[v];
            out.insert(out.end(), o, o + n);
            samples -= n;
        }
        return out;
    }

    int block;
    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    ModuleLfo lfo;
    int32_t active[17];
    uint8_t fresh[17];
    int32_t* activeTable[17];
    uint8_t* freshTable[17];
    std::vector<NoteEvent> streams[17];
    std::vector<float> constant10;
    std::vector<std::pair<int, int>> starts;
};

// Frequency in Hz of a rising 0..1 ramp: whole wraps plus the fractional advance.
double rampFrequency(const std::vector<float>& x, float rate) {
    double advance = 0.0;
    for (size_t i = 1; i < x.size(); ++i) {
        double d = static_cast<double>(x[i]) - x[i - 1];
        if (d < 0.0)
            d += 1.0;
        advance += d;
    }
    return advance * rate / static_cast<double>(x.size() - 1);
}

}  // namespace

TEST(LfoTables, TransformedStartPhase) {
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f},          {0.029f, 0.0f},           {0.03f, 0.25f},     {0.059f, 0.25f},
        {0.06f, 0.243895f},    {0.5f, 0.744175f},         {0.9f, 0.193895f},  {1.0f, 0.193895f},
    };
    for (auto [raw, phase] : cases)
        EXPECT_NEAR(ModuleLfo::transformPhase(raw), phase, 1e-5f) << raw;
}

TEST(LfoRate, FreeRunningFollowsTheRateTable) {
    const std::pair<float, double> cases[] = {
        {0.0f, 0.0}, {1.0f / 11.0f, 0.06}, {0.25f, 0.29}, {0.5f, 1.625}, {10.0f / 11.0f, 30.0}, {1.0f, 100.0},
    };
    for (auto [r, hz] : cases) {
        LfoRig rig;
        rig.set(ModuleLfo::kRate, r);
        const double measured = rampFrequency(rig.run(44100), kRate);
        EXPECT_NEAR(measured, hz, hz * 1e-4 + 1e-6) << "rate " << r;
    }
}

TEST(LfoRate, FreeRateFollowsTheSampleRate) {
    LfoRig rig(96000.0f, 512);
    rig.set(ModuleLfo::kRate, 10.0f / 11.0f);
    EXPECT_NEAR(rampFrequency(rig.run(96000), 96000.0f), 30.0, 3e-3);
}

TEST(LfoRate, TempoSyncFollowsTheDivisionTable) {
    struct Case {
        float tempo;
        int division;
        double hz;
    };
    const Case cases[] = {
        {120.0f, 10, 2.0},         // 1/4
        {120.0f, 0, 0.03125},      // 16/1
        {120.0f, 20, 32.0},        // 1/64
        {90.0f, 11, 2.0},          // 3/16
        {140.0f, 7, 140.0 / 120},  // 1/2
        {120.0f, 25, 0.03125},     // beyond the list: 16/1
    };
    for (const Case& c : cases) {
        LfoRig rig;
        rig.context.tempo = c.tempo;
        rig.set(ModuleLfo::kSync, 1.0f);
        rig.set(ModuleLfo::kTime, opt(c.division));
        rig.set(ModuleLfo::kRate, 1.0f);   // the knob itself does not count while synced
        EXPECT_NEAR(rampFrequency(rig.run(88200), kRate), c.hz, c.hz * 1e-4) << c.division;
    }
}

TEST(LfoRate, ModulationMovesSyncDivisionsAndFreeRate) {
    // 0.1 of rate modulation is two divisions faster: 1/4 becomes 1/6, 2 Hz becomes 3 Hz; the
    // global LFO rate destination does the same.
    for (int target : {82, 229}) {
        LfoRig rig;
        rig.set(ModuleLfo::kSync, 1.0f);
        rig.set(ModuleLfo::kTime, opt(10));
        rig.routeConstant(target);
        EXPECT_NEAR(rampFrequency(rig.run(44100), kRate), 3.0, 3e-4) << target;
    }
    // Free running: 0.4 + 0.1 reads the table at 0.5.
    LfoRig rig;
    rig.set(ModuleLfo::kRate, 0.4f);
    rig.routeConstant(82);
    EXPECT_NEAR(rampFrequency(rig.run(44100), kRate), 1.625, 2e-4);
}

TEST(LfoShape, SineMorphsFromTriangleToSquare) {
    // 100 Hz: one cycle is 441 samples. Phase 0.03 starts every note at a quarter cycle.
    auto cycle = [](float morph) {
        LfoRig rig;
        rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSin));
        rig.setMorph(morph);
        rig.set(ModuleLfo::kRate, 1.0f);
        rig.lfo.voice(kMono)->phase = 0.0;
        return rig.run(441);
    };
    const float inc = 100.0f / 44100.0f;
    const auto sine = cycle(0.5f);
    const auto tri = cycle(0.0f);
    const auto square = cycle(1.0f);
    double x = 0.0;
    int clipped = 0;
    for (size_t i = 0; i < sine.size(); ++i, x += inc) {
        EXPECT_NEAR(sine[i], (1.0 - std::cos(2.0 * kPi * x)) / 2.0, 1e-5) << i;
        EXPECT_NEAR(tri[i], x <= 0.5 ? 2.0 * x : 2.0 * (1.0 - x), 1e-5) << i;
        clipped += square[i] == 0.0f || square[i] == 1.0f;
        if (i > 0) {
            EXPECT_LT(std::fabs(square[i] - square[i - 1]), 0.1f) << "the squared sine still glides";
        }
    }
    EXPECT_GT(clipped, 400);   // all but the two edges (about 2 x 13 samples)
}

TEST(LfoShape, SpectraOfTheBasicForms) {
    struct Case {
        int form;
        float morph;
        double h1;        // amplitude of the fundamental (bipolar, amplitude 1)
        double h2, h3;    // of harmonics 2 and 3 relative to the fundamental
        const char* what;
    };
    const Case cases[] = {
        {ModuleLfo::kSin, 0.5f, 0.5, 0.0, 0.0, "sine"},
        {ModuleLfo::kSin, 0.0f, 4.0 / (kPi * kPi), 0.0, 1.0 / 9.0, "triangle"},
        {ModuleLfo::kTri, 1.0f, 1.0 / kPi, 1.0 / 2.0, 1.0 / 3.0, "saw"},
        {ModuleLfo::kSqr, 0.5f, 2.0 / kPi, 0.0, 1.0 / 3.0, "square"},
    };
    for (const Case& c : cases) {
        LfoRig rig;
        rig.set(ModuleLfo::kForm, opt(c.form));
        rig.setMorph(c.morph);
        rig.setSym(0.5f);   // centred on zero
        rig.set(ModuleLfo::kRate, 1.0f);
        const auto out = rig.run(44100);   // 100 cycles of the 100 Hz LFO
        const auto h = zelvo::test::harmonicAmplitudes(out, 3, 100);
        EXPECT_NEAR(h[1], c.h1, c.h1 * 0.01) << c.what;
        EXPECT_NEAR(h[2] / h[1], c.h2, 0.01) << c.what;
        EXPECT_NEAR(h[3] / h[1], c.h3, 0.01) << c.what;
        EXPECT_LT(h[0], 0.01) << c.what;
        EXPECT_NEAR(zelvo::test::frequencyByZeroCrossings(out, kRate), 100.0, 0.05) << c.what;
    }
}

TEST(LfoShape, TriangleMorphMovesThePeak) {
    struct Case {
        float morph;
        float x;
        float expected;
    };
    // Morph 0 is a falling saw, 1 a rising saw, 0.25 a triangle peaking at a quarter cycle.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f},   {0.0f, 0.75f, 0.25f}, {1.0f, 0.0f, 0.0f},    {1.0f, 0.75f, 0.75f},
        {0.25f, 0.0f, 0.0f},  {0.25f, 0.25f, 1.0f}, {0.25f, 0.625f, 0.5f}, {0.5f, 0.75f, 0.5f},
    };
    for (const Case& c : cases) {
        LfoRig rig;
        rig.setMorph(c.morph);
        rig.lfo.voice(kMono)->phase = c.x;
        EXPECT_NEAR(rig.run(1)[0], c.expected, 1e-6f) << c.morph << " at " << c.x;
    }
}

TEST(LfoShape, SquareMorphSetsThePulseWidth) {
    for (auto [morph, duty] : {std::pair{0.0f, 0.01}, std::pair{0.5f, 0.5}, std::pair{1.0f, 0.99}}) {
        LfoRig rig;
        rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSqr));
        rig.setMorph(morph);
        rig.set(ModuleLfo::kRate, 1.0f);
        const auto out = rig.run(44100);   // exactly 100 cycles
        int high = 0;
        for (float v : out) {
            ASSERT_TRUE(v == 0.0f || v == 1.0f);
            high += v == 1.0f;
        }
        EXPECT_NEAR(high / 44100.0, duty, 0.003) << morph;
    }
}

TEST(LfoShape, SampleAndHoldStepsAtEachWrap) {
    LfoRig rig;
    rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSampleHold));
    rig.set(ModuleLfo::kRate, 0.95f);   // 61.5 Hz: 717.07 samples a cycle
    const auto out = rig.run(44100);
    std::vector<size_t> changes;
    std::set<float> values;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_GE(out[i], 0.0f);
        ASSERT_LT(out[i], 1.0f);
        values.insert(out[i]);
        if (i > 0 && out[i] != out[i - 1])
            changes.push_back(i);
    }
    // Nothing is drawn before the first wrap; then one value a cycle, held until the next wrap.
    ASSERT_GE(changes.size(), 55u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(static_cast<double>(changes[0]), 717.07, 1.0);
    for (size_t k = 1; k < changes.size(); ++k)
        EXPECT_NEAR(static_cast<double>(changes[k] - changes[k - 1]), 717.07, 1.0) << k;
    EXPECT_GE(values.size(), 55u);
}

TEST(LfoShape, SampleAndGlideRampsToEachNewValue) {
    LfoRig rig;
    rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSampleGlide));
    rig.set(ModuleLfo::kRate, 1.0f);
    const auto out = rig.run(44100);
    float widest = 0.0f;
    for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_GT(out[i], -1e-6f);
        ASSERT_LT(out[i], 1.0f);
        widest = std::max(widest, std::fabs(out[i] - out[i - 1]));
    }
    // Continuous: a glide of less than 1 over 441 samples moves less than 1/441 per sample,
    // also across the wraps.
    EXPECT_LT(widest, 1.0f / 441.0f + 1e-5f);
    EXPECT_GT(widest, 0.2f / 441.0f);
}

TEST(LfoShape, WavetableFormsReadTheOscillatorWaves) {
    if (lfoWaveTable(2) == nullptr)
        GTEST_SKIP() << "the oscillator wavetables are not part of this build";
    auto cycle = [](int form, float morph) {
        LfoRig rig;
        rig.set(ModuleLfo::kForm, opt(form));
        rig.setMorph(morph);
        rig.set(ModuleLfo::kRate, 1.0f);
        return rig.run(441);
    };
    // Morph 0.5 reads the form's own wave; 0 its predecessor and 1 its successor, wrapping
    // between "TriSine" (wave 2, form 5) and "Alarm_2" (wave 48, form 51).
    EXPECT_EQ(cycle(5, 0.0f), cycle(51, 0.5f));
    EXPECT_EQ(cycle(51, 1.0f), cycle(5, 0.5f));
    EXPECT_EQ(cycle(20, 1.0f), cycle(21, 0.5f));
    const auto wave = cycle(5, 0.5f);
    const float* table = lfoWaveTable(2);
    EXPECT_NEAR(wave[0], (table[0] + 1.0f) / 2.0f, 1e-6f);
    const auto [lo, hi] = std::minmax_element(wave.begin(), wave.end());
    EXPECT_LT(*lo, 0.2f);
    EXPECT_GT(*hi, 0.8f);
}

TEST(LfoOutput, SymAndAmplitudeSetTheRange) {
    struct Case {
        float sym, amp, low, high;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f},  {0.5f, 1.0f, -0.5f, 0.5f},   {0.0f, 1.0f, -1.0f, 0.0f},
        {1.0f, 0.5f, 0.0f, 0.5f},  {0.5f, 0.5f, -0.25f, 0.25f}, {0.0f, 0.25f, -0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        LfoRig rig;
        rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSin));
        rig.setMorph(0.5f);
        rig.setSym(c.sym);
        rig.set(ModuleLfo::kAmp, c.amp);
        rig.set(ModuleLfo::kRate, 1.0f);
        const auto out = rig.run(441);
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_NEAR(*lo, c.low, 1e-4f) << c.sym << " " << c.amp;
        EXPECT_NEAR(*hi, c.high, 1e-4f) << c.sym << " " << c.amp;
    }
}

TEST(LfoOutput, EveryFormStaysFiniteAndInRange) {
    for (int form = 0; form < ModuleLfo::kForms; ++form)
        for (float morph : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f}) {
            LfoRig rig;
            rig.set(ModuleLfo::kForm, opt(form));
            rig.setMorph(morph);
            rig.set(ModuleLfo::kRate, 0.95f);
            for (float v : rig.run(2048)) {
                ASSERT_TRUE(std::isfinite(v)) << form;
                ASSERT_GE(v, -0.02f) << form << " " << morph;
                ASSERT_LE(v, 1.02f) << form << " " << morph;
            }
        }
}

TEST(LfoPhase, StartPhaseRestartsEveryNote) {
    // Phase 0.03: every note starts the sine at 0.5, rising.
    LfoRig rig;
    rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSin));
    rig.setMorph(0.5f);
    rig.set(ModuleLfo::kPhase, 0.03f);
    rig.set(ModuleLfo::kRate, 0.6f);
    rig.noteStart(kMono, 100);
    rig.noteStart(kMono, 3000);
    const auto out = rig.run(4096);
    for (int at : {100, 3000}) {
        EXPECT_NEAR(out[static_cast<size_t>(at)], 0.5f, 1e-6f) << at;
        EXPECT_GT(out[static_cast<size_t>(at) + 1], out[static_cast<size_t>(at)]) << at;
    }
    EXPECT_GT(std::fabs(out[2999] - 0.5f), 0.01f);   // it had moved on in between
}

TEST(LfoPhase, PolyVoicesRestartOnTheirOwnNotes) {
    LfoRig rig;
    rig.context.playMode = 4;
    rig.active[0] = rig.active[1] = 1;
    rig.set(ModuleLfo::kPhase, 0.5f);   // start phase 0.744175
    rig.set(ModuleLfo::kRate, 0.5f);
    rig.noteStart(0, 10);
    rig.noteStart(1, 200);
    rig.run(kBlock, 0, 1);
    float* const* outs = rig.lfo.getVoiceOutputs(0);
    EXPECT_NEAR(outs[0][10], 0.744175f, 1e-5f);
    EXPECT_NEAR(outs[1][200], 0.744175f, 1e-5f);
    EXPECT_NE(outs[0][200], outs[1][200]);
    // Voices without a sounding envelope are not rendered, nor voice 16 below use level 2.
    for (int v : {2, 15, kMono})
        EXPECT_EQ(*std::max_element(outs[v], outs[v] + kBlock), 0.0f) << v;
    rig.run(kBlock, 0, 2);
    EXPECT_GT(*std::max_element(outs[kMono], outs[kMono] + kBlock), 0.0f);
}

TEST(LfoPhase, MonoLfoIsSharedAndFollowsVoice16) {
    LfoRig rig;
    rig.context.playMode = 4;
    rig.set(ModuleLfo::kMono, 1.0f);
    rig.active[0] = rig.active[kMono] = 1;
    rig.set(ModuleLfo::kPhase, 0.03f);
    rig.set(ModuleLfo::kRate, 0.5f);
    rig.noteStart(0, 20);        // a poly voice's note does not restart the shared LFO
    rig.noteStart(kMono, 120);   // the mono allocator's does
    rig.run(kBlock, 0, 1);
    float* const* outs = rig.lfo.getVoiceOutputs(0);
    for (int v = 0; v < 17; ++v)
        EXPECT_EQ(outs[v], outs[kMono]) << v;
    EXPECT_NE(outs[kMono][20], 0.25f);
    EXPECT_NEAR(outs[kMono][120], 0.25f, 1e-6f);
    EXPECT_EQ(*std::max_element(rig.lfo.voice(0)->output(), rig.lfo.voice(0)->output() + kBlock), 0.0f);
}

TEST(LfoPhase, FreeRunningPhaseRestartsAfterASecondFromIdle) {
    LfoRig rig;
    rig.set(ModuleLfo::kRate, 0.3f);
    const std::set<float> latePool = {0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f};
    struct Step {
        float now;
        uint8_t fromIdle;
        bool restarts;
    };
    // 0.2 s, just after the engine started: the voice's first start, a fresh phase (there is no
    // earlier start to be within a second of). 0.7 s: keeps running. 10 s: fresh again. 10.5 s:
    // keeps running. 12 s: fresh again. 14 s from a running envelope: keeps running but counts as
    // a start, so 14.6 s from idle keeps running too.
    const Step steps[] = {{0.2f, 1, true},  {0.7f, 1, false}, {10.0f, 1, true}, {10.5f, 1, false},
                          {12.0f, 1, true}, {14.0f, 0, false}, {14.6f, 1, false}};
    std::vector<float> drawn;
    for (const Step& s : steps) {
        fakeNow = s.now;
        rig.fresh[kMono] = s.fromIdle;
        const float before = static_cast<float>(rig.lfo.voice(kMono)->phase);
        rig.noteStart(kMono, 0);
        const float at = rig.run(1)[0];
        if (s.restarts) {
            drawn.push_back(at);
            EXPECT_TRUE(latePool.count(at)) << s.now << ": " << at;
        } else {
            EXPECT_FLOAT_EQ(at, before) << s.now;
        }
        rig.run(999);
    }
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(std::set<float>(drawn.begin(), drawn.end()).size(), 3u);   // drawn without replacement
}

TEST(LfoPhase, DriftOffsetsTheRatePerNote) {
    LfoRig rig;
    rig.set(ModuleLfo::kRate, 0.5f);
    rig.set(ModuleLfo::kDrift, 1.0f);
    fakeNow = 5.0f;
    rig.noteStart(kMono, 0);
    rig.run(kBlock);
    const float d = rig.lfo.voice(kMono)->driftOffset;
    // A bag value (0 .. 0.9375 in sixteenths) times 0.01.
    EXPECT_NEAR(std::round(d / 0.000625f) * 0.000625f, d, 1e-7f);
    EXPECT_LE(d, 0.009375f + 1e-7f);
    EXPECT_NEAR(rampFrequency(rig.run(44100), kRate), lfoFreeRateHz(0.5f + d), 2e-4);
    // A set start phase takes the drift away.
    rig.set(ModuleLfo::kPhase, 0.5f);
    rig.noteStart(kMono, 0);
    rig.run(kBlock);
    EXPECT_EQ(rig.lfo.voice(kMono)->driftOffset, 0.0f);
}

TEST(LfoFade, FadeInRisesOverSixteenSecondsAfterEachNote) {
    // Rate 0 holds the phase; a square at morph 1 holds 1 there, so the output is the fade gain.
    LfoRig rig(kRate, 1024);
    rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSqr));
    rig.setMorph(1.0f);
    rig.set(ModuleLfo::kPhase, 0.03f);
    rig.set(ModuleLfo::kRate, 0.0f);
    rig.set(ModuleLfo::kFadeIn, 1.0f);
    rig.noteStart(kMono, 0);
    const auto out = rig.run(17 * 44100);
    EXPECT_LT(out[0], 0.001f);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE(out[i], out[i - 1]) << i;
    // Half way the gain is the curve at 0.5; the float position runs about 1 % fast.
    EXPECT_NEAR(out[8 * 44100], (0.3306f + 0.3604f) / 2.0f, 6e-3f);
    EXPECT_LT(out[static_cast<size_t>(15.5 * 44100)], 0.99f);
    EXPECT_EQ(out[static_cast<size_t>(16.2 * 44100)], 1.0f);
    // The next note fades in again.
    rig.noteStart(kMono, 500);
    const auto again = rig.run(1024);
    EXPECT_EQ(again[499], 1.0f);
    EXPECT_LT(again[500], 0.001f);
}

TEST(LfoFade, ShortestFadeFollowsTheCurve) {
    LfoRig rig;
    rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSqr));
    rig.setMorph(1.0f);
    rig.set(ModuleLfo::kPhase, 0.03f);
    rig.set(ModuleLfo::kFadeIn, 1.0f / 31.0f);   // 0.0275 s
    rig.noteStart(kMono, 0);
    const auto out = rig.run(2048);
    const float step = 1.0f / (kRate * 0.0275f + 1.0f);
    for (int i : {0, 100, 600, 1000})
        EXPECT_NEAR(out[static_cast<size_t>(i)], readCurve32(lfoFadeCurve.data(), std::min(1.0f, (i + 1) * step)), 1e-4f)
            << i;
    EXPECT_EQ(out[1300], 1.0f);
}

TEST(LfoDeterminism, IdenticalInputGivesIdenticalOutput) {
    auto play = [] {
        LfoRig rig;
        rig.context.playMode = 5;
        rig.active[3] = 1;
        rig.set(ModuleLfo::kForm, opt(ModuleLfo::kSampleGlide));
        rig.set(ModuleLfo::kRate, 0.8f);
        rig.set(ModuleLfo::kDrift, 1.0f);
        rig.set(ModuleLfo::kFadeIn, 0.2f);
        std::vector<float> all;
        for (int k = 0; k < 6; ++k) {
            fakeNow = 2.0f * static_cast<float>(k);
            rig.noteStart(3, 37 * k);
            const auto o = rig.run(1000, 3, 2);
            all.insert(all.end(), o.begin(), o.end());
        }
        return all;
    };
    const auto a = play();
    const auto b = play();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(*std::max_element(a.begin(), a.end()), *std::min_element(a.begin(), a.end()));
}

// The phases of a block are laid out stretch by stretch between wraps; they must be the running
// sum of the increments, bit for bit, across wraps, blocks and note starts, also from a phase off
// the float grid.
TEST(LfoPhase, PhaseIsTheRunningSumOfItsIncrements) {
    struct Case {
        float rate;
        double initialPhase;
        int noteAt;   // -1: none
    };
    const Case cases[] = {{0.2f, 0.0, -1}, {0.7f, 0.0, 77}, {1.0f, 0.0, 300}, {1.0f, 0.1, -1}, {0.93f, 0.3, 1000},
                          {1e-6f, 0.1f, -1}, {5e-6f, 0.1f, -1}, {2e-5f, 0.1f, -1}};
    for (const Case& c : cases) {
        LfoRig rig(kRate, 200);
        rig.set(ModuleLfo::kRate, c.rate);
        rig.set(ModuleLfo::kPhase, c.noteAt >= 0 ? 0.5f : 0.0f);
        rig.lfo.voice(kMono)->phase = c.initialPhase;
        if (c.noteAt >= 0)
            rig.noteStart(kMono, c.noteAt);
        const auto out = rig.run(5000);
        const double inc = static_cast<float>(lfoFreeRateHz(c.rate) / kRate);
        std::vector<float> expected;
        double x = c.initialPhase;
        for (int i = 0; i < 5000; ++i) {
            if (i == c.noteAt)
                x = ModuleLfo::transformPhase(0.5f);
            // The rig's ramp: triangle with morph 1, sym 1, amplitude 1.
            expected.push_back(((static_cast<float>(x) / 1.0f + 1.0f) - 1.0f) * 1.0f);
            x += inc;
            if (x >= 1.0)
                x -= 1.0;
        }
        EXPECT_EQ(out, expected) << "rate " << c.rate << " phase " << c.initialPhase;
        EXPECT_EQ(rig.lfo.voice(kMono)->phase, x) << "rate " << c.rate << " phase " << c.initialPhase;
    }
}

// The shapes run in SIMD lanes on whatever instruction set the processor offers: every one this
// processor can run (down to the scalar fallback) must give the same output. A fast LFO's lanes
// read entries far apart; a slower one's (wrapping within the render) fall on neighbouring ones.
TEST(LfoShape, EveryInstructionSetRendersTheSame) {
    auto render = [](int form, float rate) {
        LfoRig rig(kRate, 300);
        rig.set(ModuleLfo::kForm, opt(form));
        rig.setMorph(0.2f);
        rig.set(ModuleLfo::kMorph, 0.9f);   // glides over the blocks
        rig.setSym(0.3f);
        rig.set(ModuleLfo::kSym, 0.8f);
        rig.set(ModuleLfo::kAmp, 0.7f);
        rig.set(ModuleLfo::kRate, rate);
        rig.set(ModuleLfo::kFadeIn, 0.02f);
        rig.noteStart(kMono, 123);
        return rig.run(3000);
    };
    ASSERT_FALSE(hwy::SupportedAndGeneratedTargets().empty());
    for (const float rate : {0.97f, 0.85f}) {
        for (int form : {int(ModuleLfo::kSin), int(ModuleLfo::kTri), int(ModuleLfo::kSqr), 20}) {
            std::vector<float> first;
            onEveryInstructionSet([&] {
                const auto out = render(form, rate);
                if (first.empty())
                    first = out;
                EXPECT_EQ(out, first) << "form " << form << " rate " << rate;
            });
            const auto [lo, hi] = std::minmax_element(first.begin(), first.end());
            EXPECT_LT(*lo + 0.1f, *hi) << "form " << form << " barely moves: the comparison proves little";
        }
    }
}

// On one of its waves (blend 0 or 1) a wavetable form reads that wave alone: the output must be
// the blend's to the last bit, on every instruction set, whichever wave carries it.
TEST(LfoShape, SingleWaveReadMatchesTheBlend) {
    if (lfoWaveTable(2) == nullptr)
        GTEST_SKIP() << "the oscillator wavetables are not part of this build";
    constexpr int kCount = 301;
    std::vector<double> phases(kCount);
    std::vector<float> sym(kCount), gains(kCount);
    for (int i = 0; i < kCount; ++i) {
        phases[size_t(i)] = std::fmod(0.123 + i * 0.00731, 1.0);
        sym[size_t(i)] = 0.6f + 0.001f * static_cast<float>(i % 7);
        gains[size_t(i)] = 0.5f + 0.5f * static_cast<float>(i) / kCount;
    }
    const float* waves[2] = {lfoWaveTable(7), lfoWaveTable(30)};
    auto render = [&](lfokernels::Form form, const float* a, const float* b, float blend) {
        std::vector<float> out(kCount);
        lfokernels::ShapeBlock s;
        s.form = form;
        s.count = kCount;
        s.phases = phases.data();
        s.waveA = a;
        s.waveB = b;
        s.blend = blend;
        s.sym = sym.data();
        s.amplitude = 0.8f;
        s.gains = gains.data();
        s.out = out.data();
        lfokernels::renderShape(s);
        return out;
    };
    onEveryInstructionSet([&] {
        for (int on = 0; on < 2; ++on) {
            const auto blended = render(lfokernels::Form::kWave, waves[0], waves[1], static_cast<float>(on));
            EXPECT_EQ(render(lfokernels::Form::kWaveOne, waves[on], nullptr, 0.0f), blended) << "on wave " << on;
            EXPECT_NE(blended, render(lfokernels::Form::kWave, waves[0], waves[1], 0.5f));
        }
    });
}
