#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "core/ParameterEncoding.h"
#include "core/ParameterTable.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleArp.h"
#include "engine/modules/ModuleStepper.h"
#include "engine/seq/StepShape.h"

namespace {

StepShape shape(float start, float end, float curveX, float curveY, int pulse = 0, int repeat = 1) {
    StepShape s;
    s.start = start;
    s.end = end;
    s.curveX = curveX;
    s.curveY = curveY;
    s.pulse = pulse;
    s.repeat = repeat;
    s.build();
    return s;
}

float word(int k) { return static_cast<float>(k) * kStepUnit; }

// An engine at 48 kHz and 120 beats per minute (a sixteenth is 6000 samples) with every step
// modulator and arpeggiator parameter at its initial value, the amplitude envelope as a gate and
// Stepper1 routed to a filter cutoff so that the engine renders it.
struct SeqEngine {
    explicit SeqEngine(int playMode = 4, int block = 1000) : h(48000.0f, block) {
        for (int p = P::stp1_first; p <= P::arp_last; ++p)
            h.setParameter(p, parameterDefinition(p).initialValue());
        const float gate[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        for (int i = 0; i < 6; ++i)
            h.setParameter(P::env1_att + i, gate[i]);
        h.setParameter(P::mode, word(playMode));
        h.setParameter(P::poly, word(15));
        set("stp1_mode", word(1));   // sync
        set("stp1_time", word(16));  // 1/16
        // Step k holds the level k / 16 for its whole length, so the signal names the step.
        for (int k = 1; k <= 16; ++k) {
            const float level = static_cast<float>(k - 1) / 16.0f;
            set("stp1_start" + std::to_string(k), level);
            set("stp1_end" + std::to_string(k), level);
            set("stp1_crvY" + std::to_string(k), level);
        }
        // Matrix slot 1: Stepper1 -> Cutoff_1.
        h.setParameter(P::slot1_Src1, (static_cast<float>(kSrcStepper1) + 1.5f) / 1000.0f);
        h.setParameter(P::slot1_Amt1, 0.75f);
        h.setParameter(P::slot1_Trg1, 45.5f / 1000.0f);
        h.engine().rebuildMatrixNow();
        h.render();   // the play mode settles
    }
    void set(const std::string& name, float v) {
        const int index = parameterIndex(name);
        ASSERT_GE(index, 0) << name;
        h.setParameter(index, v);
    }
    ModuleStepper& stepper() { return *static_cast<ModuleStepper*>(h.engine().module(APlugin::kStepper1)); }
    // Renders one block and appends every voice's signal to the recordings.
    void render() {
        h.render();
        float** out = stepper().getVoiceOutputs(0);
        for (int v = 0; v < 17; ++v)
            recorded[v].insert(recorded[v].end(), out[v], out[v] + h.blockSize);
    }
    std::vector<int> activeVoices() {
        std::vector<int> list;
        for (int v = 0; v < 16; ++v)
            if (*h.engine().context.voiceActive[v])
                list.push_back(v);
        return list;
    }
    // Step named by the signal at sample i of voice v's recording.
    int stepAt(int v, size_t i) const { return static_cast<int>(std::lround(recorded[v][i] * 16.0f)); }

    EngineHarness h;
    std::vector<float> recorded[17];
};

}  // namespace

TEST(StepShape, CurvesPulsesAndFlatSteps) {
    // A rise from 0 to 1 through the middle.
    StepShape rise = shape(0.0f, 1.0f, 0.5f, 0.5f);
    EXPECT_NEAR(rise.curve[32], 0.5f, 0.02f);
    EXPECT_NEAR(rise.table[32], 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(rise.table[0], 0.0f);
    EXPECT_FLOAT_EQ(rise.table[63], 1.0f);
    for (int j = 1; j < 64; ++j)
        EXPECT_GE(rise.curve[j], rise.curve[j - 1]) << j;
    // A control point high up bends the rise above the straight line.
    StepShape bent = shape(0.0f, 1.0f, 0.2f, 0.9f);
    EXPECT_GT(bent.curve[16], 16.0f / 63.0f + 0.1f);

    // A pulse: start up to the width, then end.
    StepShape pulse = shape(1.0f, 0.0f, 0.25f, 0.5f, 1);
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(pulse.table[j], j < 16 ? 1.0f : 0.0f) << j;
    // A width of 0 is held at 0.01: only point 0 carries the start.
    StepShape narrow = shape(1.0f, 0.0f, 0.0f, 0.5f, 1);
    EXPECT_EQ(narrow.table[0], 1.0f);
    EXPECT_EQ(narrow.table[1], 0.0f);
    // The widest pulse is 0.95.
    StepShape wide = shape(1.0f, 0.0f, 1.0f, 0.5f, 1);
    EXPECT_EQ(wide.table[60], 1.0f);
    EXPECT_EQ(wide.table[61], 0.0f);

    // start = curveY = end: flat, whatever curveX.
    for (float cx : {0.0f, 0.3f, 1.0f}) {
        StepShape flat = shape(0.3f, 0.3f, cx, 0.3f);
        for (float t : flat.table)
            EXPECT_EQ(t, 0.3f);
    }
}

TEST(StepShape, RepeatsRunTheShapeWithinTheStep) {
    const StepShape once = shape(0.0f, 1.0f, 0.5f, 0.5f, 0, 1);
    for (int j = 0; j < 62; ++j)
        EXPECT_EQ(once.table[j], once.curve[j]);
    EXPECT_EQ(once.table[62], once.curve[63]);
    EXPECT_EQ(once.table[63], once.curve[63]);

    const StepShape twice = shape(0.0f, 1.0f, 0.5f, 0.5f, 0, 2);
    for (int j = 0; j < 31; ++j) {
        EXPECT_EQ(twice.table[j], twice.curve[2 * j]);
        EXPECT_EQ(twice.table[32 + j], twice.curve[2 * j]);
    }
    EXPECT_EQ(twice.table[31], twice.curve[63]);
    EXPECT_EQ(twice.table[63], twice.curve[63]);

    const StepShape three = shape(0.0f, 1.0f, 0.5f, 0.5f, 0, 3);
    EXPECT_EQ(three.table[20], three.curve[63]);
    EXPECT_EQ(three.table[21], three.curve[0]);
    EXPECT_EQ(three.table[41], three.curve[63]);
    EXPECT_EQ(three.table[63], three.curve[63]);

    const StepShape four = shape(0.0f, 1.0f, 0.5f, 0.5f, 0, 4);
    for (int run = 0; run < 4; ++run) {
        EXPECT_EQ(four.table[16 * run], four.curve[0]) << run;
        EXPECT_EQ(four.table[16 * run + 15], four.curve[63]) << run;
    }
}

TEST(Stepper, ParametersReachTheStepsAndTheClock) {
    SeqEngine e;
    ModuleStepper& s = e.stepper();
    // Repeat: 1 + int(3.99 v).
    const struct {
        float v;
        int repeat;
    } repeats[] = {{0.0f, 1}, {0.25f, 1}, {0.26f, 2}, {0.6f, 3}, {1.0f, 4}};
    for (const auto& r : repeats) {
        e.set("stp1_rep3", r.v);
        EXPECT_EQ(s.steps[2].repeat, r.repeat) << r.v;
    }
    // Changing the end level alone rebuilds that step's table.
    e.set("stp1_start5", 0.0f);
    e.set("stp1_crvY5", 0.5f);
    e.set("stp1_end5", 1.0f);
    EXPECT_FLOAT_EQ(s.steps[4].table[63], 1.0f);
    e.set("stp1_end5", 0.25f);
    EXPECT_FLOAT_EQ(s.steps[4].table[63], 0.25f);
    e.set("stp1_hold5", 1.0f);
    EXPECT_EQ(s.steps[4].pulse, 1);
    EXPECT_EQ(s.steps[4].table[0], 0.0f);
    EXPECT_EQ(s.steps[4].table[40], 0.25f);

    e.set("stp1_start", word(3));
    e.set("stp1_stop", word(9));
    e.set("stp1_rtrg", 0.0f);
    e.set("stp1_loop", 1.0f);
    e.set("stp1_mode", word(2));
    e.set("arp_swing", 0.8f);
    EXPECT_EQ(s.clock.firstStep, 3);
    EXPECT_EQ(s.clock.lastStep, 9);
    EXPECT_EQ(s.clock.retrigger, 0);
    EXPECT_EQ(s.clock.loop, 1);
    EXPECT_EQ(s.clock.mode, 2);
    EXPECT_FLOAT_EQ(s.clock.swing, 0.8f);
    // Indexes past the option lists stay inside the 16 steps and three modes.
    e.set("stp1_stop", 1.0f);
    e.set("stp1_mode", 1.0f);
    EXPECT_EQ(s.clock.lastStep, 15);
    EXPECT_EQ(s.clock.mode, 2);
}

TEST(Stepper, SignalFollowsTheShapeWithinTheStep) {
    SeqEngine e(0);   // mono play mode: voice 16
    e.set("stp1_start1", 0.0f);
    e.set("stp1_end1", 1.0f);
    e.set("stp1_crvX1", 0.5f);
    e.set("stp1_crvY1", 0.5f);
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    for (int b = 0; b < 7; ++b)
        e.render();
    const std::vector<float>& out = e.recorded[16];
    const StepShape& s = e.stepper().steps[0];
    // Step 0 is read at phase i / 6000 with linear interpolation between table points.
    for (int i : {0, 1, 1000, 2999, 3000, 5999}) {
        const float x = static_cast<float>(i) / 6000.0f * 63.0f;
        const int k = static_cast<int>(x);
        const float f = x - static_cast<float>(k);
        EXPECT_NEAR(out[i], (1.0f - f) * s.table[k] + f * s.table[k + 1], 1e-5f) << i;
    }
    EXPECT_NEAR(out[6000], 1.0f / 16.0f, 1e-6f);   // step 1 is flat
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
}

TEST(Stepper, EachPolyVoiceRestartsWithItsOwnNote) {
    SeqEngine e;
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    e.h.noteOn(100, 64);
    for (int b = 0; b < 14; ++b)
        e.render();
    const std::vector<int> voices = e.activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    // Each voice's steps begin 6000 samples apart from its own note start.
    for (int k = 0; k < 2; ++k) {
        const int v = voices[k];
        // Which note went to which voice is the allocator's business: find the start.
        const size_t start = e.stepAt(v, 6099) == 0 ? 100 : 0;
        for (int step = 0; step < 2; ++step) {
            const size_t first = start + 6000 * static_cast<size_t>(step);
            EXPECT_EQ(e.stepAt(v, first), step) << "voice " << v;
            EXPECT_EQ(e.stepAt(v, first + 5999), step) << "voice " << v;
        }
        EXPECT_EQ(e.stepAt(v, start + 12000), 2) << "voice " << v;
    }
    EXPECT_NE(e.stepAt(voices[0], 6099), e.stepAt(voices[1], 6099));
    // The editor sees the first rendered voice's step.
    EXPECT_EQ(e.stepper().currentStep, e.stepper().clock.stepAtSample[voices[0]]);

    // A new note on a voice restarts that voice only.
    e.h.beginBlock();
    e.h.noteOn(500, 67);
    e.render();
    const std::vector<int> now = e.activeVoices();
    ASSERT_EQ(now.size(), 3u);
    int fresh = -1;
    for (int v : now)
        if (v != voices[0] && v != voices[1])
            fresh = v;
    ASSERT_GE(fresh, 0);
    const size_t base = 14 * 1000;
    EXPECT_EQ(e.stepAt(fresh, base + 500), 0);
    EXPECT_EQ(e.stepAt(voices[0], base + 500), e.stepAt(voices[0], base + 499));
}

// Notes of a chord started on one sample run in step with each other, block after block; a note
// started a sample later runs one sample behind them, not with them.
TEST(Stepper, VoicesStartedTogetherStayTogetherAndALateOneLags) {
    SeqEngine e;
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    e.h.noteOn(0, 64);
    e.h.noteOn(1, 67);
    for (int b = 0; b < 14; ++b)
        e.render();
    const std::vector<int> voices = e.activeVoices();
    ASSERT_EQ(voices.size(), 3u);
    // Which note went to which voice is the allocator's business: the late one is at step 0
    // on sample 6000, when the others have moved on.
    std::vector<int> together;
    int late = -1;
    for (int v : voices) {
        if (e.stepAt(v, 6000) == 0)
            late = v;
        else
            together.push_back(v);
    }
    ASSERT_GE(late, 0);
    ASSERT_EQ(together.size(), 2u);
    EXPECT_EQ(e.recorded[together[0]], e.recorded[together[1]]);
    const std::vector<float>& a = e.recorded[together[0]];
    const std::vector<float>& l = e.recorded[late];
    ASSERT_EQ(a.size(), l.size());
    for (size_t i = 1; i < a.size(); ++i)
        ASSERT_EQ(l[i], a[i - 1]) << "sample " << i;
    EXPECT_EQ(e.stepAt(together[0], 13999), 2);
    EXPECT_NE(l, a);
}

TEST(Stepper, MonoAndArpeggiatorShareVoice16) {
    SeqEngine e;
    e.set("stp1_mono", 1.0f);
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    e.h.noteOn(300, 64);
    for (int b = 0; b < 8; ++b)
        e.render();
    float** out = e.stepper().getVoiceOutputs(0);
    for (int v = 0; v < 17; ++v)
        EXPECT_EQ(out[v], out[16]) << v;
    // The shared position restarts with the mono voice's note starts (the second key at 300).
    EXPECT_EQ(e.stepAt(16, 6299), 0);
    EXPECT_EQ(e.stepAt(16, 6300), 1);

    e.set("stp1_mono", 0.0f);
    out = e.stepper().getVoiceOutputs(0);
    EXPECT_NE(out[0], out[16]);
}

TEST(Stepper, WithTheArpeggiatorOnItRestartsWithThePatternOnly) {
    SeqEngine e;
    e.set("arp_on", 1.0f);
    e.set("arp_speed", word(16));
    e.render();   // the switching block
    e.h.beginBlock();
    e.h.noteOn(200, 60);
    e.render();
    e.h.beginBlock();
    e.h.noteOn(700, 64);   // a later key does not restart the pattern
    for (int b = 0; b < 14; ++b)
        e.render();
    const size_t first = 1000 + 200;
    EXPECT_EQ(e.stepAt(16, first - 1), e.stepAt(16, 0));
    EXPECT_EQ(e.stepAt(16, first), 0);
    EXPECT_EQ(e.stepAt(16, first + 5999), 0);
    EXPECT_EQ(e.stepAt(16, first + 6000), 1);
    EXPECT_EQ(e.stepAt(16, first + 12000), 2);
    float** out = e.stepper().getVoiceOutputs(0);
    EXPECT_EQ(out[3], out[16]);

    // All keys up, then a new key: the pattern and the step modulator start again at that key.
    const size_t base = e.recorded[16].size();
    e.h.beginBlock();
    e.h.noteOff(10, 60);
    e.h.noteOff(10, 64);
    e.render();
    e.h.beginBlock();
    e.h.noteOn(400, 62);
    e.render();
    e.render();
    EXPECT_EQ(e.stepAt(16, base + 1000 + 400), 0);
    EXPECT_NE(e.stepAt(16, base + 1000 + 399), 0);
}

TEST(Stepper, OneShotHoldsItsLastValue) {
    SeqEngine e(0);
    e.set("stp1_loop", 0.0f);
    e.set("stp1_start", word(2));
    e.set("stp1_stop", word(3));
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    for (int b = 0; b < 20; ++b)
        e.render();
    EXPECT_EQ(e.stepAt(16, 0), 2);
    EXPECT_EQ(e.stepAt(16, 6000), 3);
    EXPECT_EQ(e.stepAt(16, 12000), 3);
    EXPECT_EQ(e.stepAt(16, 19999), 3);
    EXPECT_EQ(e.stepper().clock.running[16], 0);

    // The clock stands: every sample up to the one where a note restarts it, mid-block, holds
    // the last value.
    e.h.beginBlock();
    e.h.noteOn(700, 62);
    e.render();
    const size_t base = 20 * 1000;
    for (size_t i = base; i < base + 700; ++i)
        ASSERT_EQ(e.recorded[16][i], e.recorded[16][base - 1]) << i - base;
    EXPECT_EQ(e.stepAt(16, base + 700), 2);
    EXPECT_EQ(e.stepAt(16, base + 999), 2);
    EXPECT_EQ(e.stepper().clock.running[16], 1);
}

TEST(Stepper, FreeRateAndItsModulation) {
    SeqEngine e(0);
    e.set("stp1_mode", word(0));
    e.set("stp1_rate", 10.0f / 11.0f);   // 30 steps per second: 1600 samples
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    for (int b = 0; b < 4; ++b)
        e.render();
    EXPECT_EQ(e.stepAt(16, 1599), 0);
    EXPECT_EQ(e.stepAt(16, 1600), 1);
    EXPECT_EQ(e.stepAt(16, 3200), 2);

    // In the synced modes the rate's modulation moves the division towards 1/64, never past it.
    const struct {
        float amount;   // slot amount: 0.5 is none
        int lowest, highest;
    } cases[] = {{0.5f, 13, 13}, {0.9f, 14, 19}, {1.0f, 20, 20}};
    for (const auto& k : cases) {
        SeqEngine s(0);
        s.set("stp1_time", word(13));   // 1/8
        // Slot 2: Constant_50% -> Stepper1 rate (destination option 222).
        s.h.setParameter(P::slot2_Src1, (static_cast<float>(kSrcConstant50) + 1.5f) / 1000.0f);
        s.h.setParameter(P::slot2_Amt1, k.amount);
        s.h.setParameter(P::slot2_Trg1, 222.5f / 1000.0f);
        s.h.engine().rebuildMatrixNow();
        s.h.beginBlock();
        s.h.noteOn(0, 60);
        s.render();
        EXPECT_GE(s.stepper().clock.divisionIndex, k.lowest) << k.amount;
        EXPECT_LE(s.stepper().clock.divisionIndex, k.highest) << k.amount;
    }
}

TEST(Stepper, IdenticalInputGivesIdenticalSignals) {
    auto play = [] {
        SeqEngine e;
        e.set("stp1_crvX2", 0.2f);
        e.set("stp1_end3", 0.9f);
        e.set("stp1_rep4", 0.7f);
        e.set("arp_swing", 0.8f);
        e.set("arp_speed", word(16));
        for (int b = 0; b < 12; ++b) {
            e.h.beginBlock();
            if (b % 3 == 0)
                e.h.noteOn(b * 37 % 1000, 48 + b);
            if (b % 4 == 3)
                e.h.noteOff(b * 11 % 1000, 48 + b - 3);
            e.render();
        }
        return e.recorded[0];
    };
    const std::vector<float> a = play();
    const std::vector<float> b = play();
    EXPECT_EQ(a, b);
}

TEST(Stepper, SongPositionPlacesTheSharedPositionAtEachNote) {
    SeqEngine e(0);
    e.set("stp1_mode", word(2));   // spos
    e.set("stp1_rtrg", 0.0f);
    // The host plays from sixteenth 5.25 at this block; a key on its first sample stands there.
    e.h.engine().rates.songPosition = 5.25f;
    e.h.beginBlock();
    e.h.noteOn(0, 60);
    e.render();
    EXPECT_EQ(e.stepAt(16, 0), 5);
    EXPECT_NEAR(e.stepper().clock.phaseAtSample[16], 0.25f + 999.0f / 6000.0f, 1e-3f);
    // Later, with the transport at sixteenth 14.5, the next key places the voice again.
    e.h.engine().rates.songPosition = 14.5f;
    e.h.beginBlock();
    e.h.noteOn(0, 62);
    e.render();
    EXPECT_EQ(e.stepAt(16, 1000), 14);
    EXPECT_NEAR(e.stepper().clock.phaseAtSample[16], 0.5f + 999.0f / 6000.0f, 1e-3f);
    // Without a note the position runs on from there.
    e.h.engine().rates.songPosition = 0.0f;
    for (int b = 0; b < 3; ++b)
        e.render();
    EXPECT_EQ(e.stepAt(16, 1000 + 2999), 14);
    EXPECT_EQ(e.stepAt(16, 1000 + 3000), 15);
}
