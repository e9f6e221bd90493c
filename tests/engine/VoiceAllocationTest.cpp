#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr int kN = 256;
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }
float note(float n) { return n / 127.0f; }

// The MIDI module on its own, with amplitude-envelope tables the test controls.
struct MidiFixture : ::testing::Test {
    void SetUp() override { build(); }
    // A fresh module and idle envelope tables (table-driven tests start each case from here).
    void build() {
        midi = std::make_unique<ModuleMidi>();
        for (int v = 0; v < 17; ++v) {
            stage[v] = 0;
            phase[v] = 0.0f;
            level[v] = 0.0f;
        }
        context.anticlick = 0;
        context.sampleRate = 44100.0f;
        context.blockSize = kN;
        for (int v = 0; v < 17; ++v) {
            stagePtr[v] = &stage[v];
            phasePtr[v] = &phase[v];
            levelPtr[v] = &level[v];
        }
        context.envelopeStateB = levelPtr;
        midi->init(&rates, &context, &matrix, "midi");
        midi->create();
        midi->linkEnvelope(stagePtr, phasePtr);
        midi->setSampleRate(44100.0f);
        midi->setBlockSize(kN);
        bend.assign(kN + 8, 0.0f);
    }
    void mode(int m) { midi->setParameter(0, opt(m)); }
    void voices(int n) { midi->setParameter(1, opt(n - 1)); }
    void begin() { midi->resetBlockEvents(); }
    void render() { midi->process(kN, bend.data()); }
    const NoteEvent& ev(int voice, int i) { return midi->noteStreams[voice][i]; }
    float pitch(int voice, int i) { return midi->pitchBuffers[voice][i]; }

    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    std::unique_ptr<ModuleMidi> midi;
    int32_t stage[17] = {};
    float phase[17] = {};
    float level[17] = {};
    int32_t* stagePtr[17];
    float* phasePtr[17];
    float* levelPtr[17];
    std::vector<float> bend;
};

struct Codes {
    int osc, env, lfo;
};

void expectCodes(const NoteEvent& e, Codes c, const char* what) {
    EXPECT_EQ(e.oscCode, c.osc) << what;
    EXPECT_EQ(e.envCode, c.env) << what;
    EXPECT_EQ(e.lfoCode, c.lfo) << what;
}

}  // namespace

TEST_F(MidiFixture, MonoModesCodesAndGlide) {
    struct Case {
        int mode;
        bool firstGlides;
        Codes legato;
    };
    const Case cases[] = {
        {0, true, {0, 1, 1}}, {1, false, {0, 1, 1}}, {2, true, {0, 0, 0}}, {3, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        build();
        mode(c.mode);
        midi->setParameter(3, 0.5f);   // glide amount: about a quarter second
        begin();
        render();   // the glide step is taken once per block
        begin();
        midi->noteOnToVoices(0, 48, 100);
        render();
        expectCodes(ev(16, 0), {1, 1, 1}, "first note");
        EXPECT_EQ(stage[16], 1);
        if (c.firstGlides)
            EXPECT_GT(pitch(16, 0), note(48) + 0.01f);   // still near the voice's old pitch (note 60)
        else
            EXPECT_FLOAT_EQ(pitch(16, 0), note(48));
        for (int b = 0; b < 60; ++b) {   // let any glide finish
            begin();
            render();
        }
        begin();
        midi->noteOnToVoices(0, 52, 100);   // legato while 48 is held
        render();
        expectCodes(ev(16, 0), c.legato, "legato note");
        EXPECT_LT(pitch(16, kN - 1), note(52) - 0.001f);   // gliding up from 48
        EXPECT_GT(pitch(16, kN - 1), note(48));
        begin();
        midi->noteOffToVoices(0, 52);   // back to the held 48, gliding
        render();
        expectCodes(ev(16, 0), c.legato, "return to held note");
        begin();
        midi->noteOffToVoices(5, 48);
        render();
        expectCodes(ev(16, 5), {2, 2, 2}, "release");
        EXPECT_EQ(midi->eventMasks[16][5], 0x70);
    }
}

TEST_F(MidiFixture, ChordAtThePhraseStartKeepsTheHighestKey) {
    mode(1);
    begin();
    midi->noteOnToVoices(10, 60, 100);
    midi->noteOnToVoices(10, 64, 100);
    midi->noteOnToVoices(10, 62, 100);   // lower than the top: ignored
    render();
    EXPECT_EQ(midi->mono().heldCount(), 1);
    EXPECT_EQ(midi->mono().held(1).key, 64);
    EXPECT_FLOAT_EQ(pitch(16, 20), note(64));
    begin();
    midi->noteOnToVoices(10, 62, 100);   // next block, same offset: pushed normally
    render();
    EXPECT_EQ(midi->mono().heldCount(), 2);
}

TEST_F(MidiFixture, PolyStealingTable) {
    struct Case {
        const char* what;
        int32_t stage0, stage1;
        float phase0, phase1;
        bool release0;
        int expected;
    };
    const Case cases[] = {
        {"released voice before a held one", 4, 4, 0.3f, 0.1f, true, 0},
        {"later stage wins", 2, 4, 0.9f, 0.1f, false, 1},
        {"equal rank: phase at least the best", 4, 4, 0.3f, 0.5f, false, 1},
        {"equal rank and phase: the later voice", 4, 4, 0.3f, 0.3f, false, 1},
        {"equal rank: earlier voice further on", 4, 4, 0.6f, 0.5f, false, 0},
        {"release stage outranks sustain", 5, 4, 0.0f, 0.9f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        mode(4);
        voices(2);
        begin();
        midi->noteOnToVoices(0, 60, 100);
        midi->noteOnToVoices(0, 62, 100);
        EXPECT_EQ(midi->poly().keyOf(0), 60);
        EXPECT_EQ(midi->poly().keyOf(1), 62);
        stage[0] = c.stage0;
        stage[1] = c.stage1;
        phase[0] = c.phase0;
        phase[1] = c.phase1;
        if (c.release0)
            midi->noteOffToVoices(0, 60);
        midi->noteOnToVoices(1, 64, 100);
        EXPECT_EQ(midi->poly().lastVoice(), c.expected);
        EXPECT_EQ(midi->poly().keyOf(c.expected), 64);
    }
}

TEST_F(MidiFixture, FreeVoicesGoLowestFirstAndVoiceSixteenFollows) {
    mode(5);
    voices(16);
    begin();
    for (int k = 0; k < 3; ++k)
        midi->noteOnToVoices(k, 60 + k, 100);
    EXPECT_EQ(midi->poly().keyOf(0), 60);
    EXPECT_EQ(midi->poly().keyOf(2), 62);
    EXPECT_EQ(midi->mono().heldCount(), 3);   // the mono allocator hears every note
    stage[1] = 0;                           // voice 1 became idle
    midi->noteOnToVoices(3, 70, 100);
    EXPECT_EQ(midi->poly().lastVoice(), 1);
    render();
    expectCodes(ev(1, 3), {1, 1, 1}, "poly note start");
}

TEST_F(MidiFixture, PolyLegatoGlidesOnlyWhileNotesAreHeld) {
    mode(5);
    voices(4);
    midi->setParameter(3, 0.5f);
    begin();
    render();   // computes the glide step
    begin();
    midi->noteOnToVoices(0, 48, 100);
    render();
    EXPECT_FLOAT_EQ(pitch(0, 0), note(48));   // first note from silence: no glide
    begin();
    midi->noteOnToVoices(0, 55, 100);
    render();
    EXPECT_NEAR(pitch(1, 0), note(48), 0.001f);   // glides from the last note's pitch
    EXPECT_GT(pitch(1, kN - 1), note(48));
    EXPECT_LT(pitch(1, kN - 1), note(55));
}

TEST_F(MidiFixture, TuningScaleA4AndTranspose) {
    mode(4);
    voices(4);
    const float scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    midi->setScale(scale, 7);
    midi->setReferenceNote(60);
    begin();
    midi->noteOnToVoices(0, 67, 100);
    midi->noteOnToVoices(0, 58, 100);
    render();
    EXPECT_NEAR(pitch(0, 10), note(72), 1e-5f);
    EXPECT_NEAR(pitch(1, 10), note(57), 1e-5f);

    midi->resetScale();
    midi->setA4FrequencyIndex(0);
    midi->setParameter(7, (64.0f + 2.0f + 0.5f) / 128.99f);   // transpose +2
    begin();
    midi->noteOnToVoices(0, 69, 100);
    render();
    EXPECT_NEAR(pitch(2, 10), note(71) - 0.002462f, 1e-5f);
}

TEST_F(MidiFixture, AnticlickGlidesMonoNotesOverAHundredSamples) {
    mode(1);
    context.anticlick = 1;
    begin();
    midi->noteOnToVoices(0, 48, 100);
    render();
    EXPECT_GT(pitch(16, 50), note(48));
    EXPECT_LT(pitch(16, 50), note(60));
    EXPECT_FLOAT_EQ(pitch(16, 101), note(48));
}

TEST_F(MidiFixture, VelocityAndBend) {
    mode(4);
    voices(2);
    midi->setParameter(5, opt(2));   // bend up 2 semitones
    std::fill(bend.begin(), bend.end(), 1.0f);
    begin();
    midi->noteOnToVoices(0, 60, 127);
    render();
    EXPECT_FLOAT_EQ(midi->velocityBuffers[0][0], 1.0f);   // silent envelope: jumps to the target
    EXPECT_FLOAT_EQ(midi->inverseVelocityBuffers[0][0], 0.0f);
    EXPECT_NEAR(pitch(0, 10), note(62), 1e-5f);
    EXPECT_NEAR(midi->keyFollowBuffers[0][10], note(62) - 0.4724f, 1e-5f);
}

// A voice takes 255 events a block (its ring less the entry that marks the end): the ones past
// that are dropped, and the ones before it all play, none overwritten by those that came after.
TEST_F(MidiFixture, EventsPastTheRingAreDropped) {
    constexpr int kKept = 255;
    mode(1);
    begin();
    // One event a sample on the mono voice: the first note, then the same key again (a legato
    // event each, the held stack staying at one note).
    for (int t = 0; t < kKept; ++t)
        midi->noteOnToVoices(t, 60, 100);
    // Past the ring: a higher note, again and again.
    for (int i = 0; i < 300; ++i)
        midi->noteOnToVoices(kKept, 72, 100);
    render();
    int played = 0;
    for (int t = 0; t < kKept; ++t)
        played += midi->eventMasks[16][t] != 0;
    EXPECT_EQ(played, kKept);
    EXPECT_EQ(midi->eventMasks[16][kKept], 0);
    EXPECT_FLOAT_EQ(pitch(16, kN - 1), note(60));

    // The dropped events stay dropped; the next block takes events again.
    begin();
    midi->noteOnToVoices(10, 64, 100);
    render();
    EXPECT_FLOAT_EQ(pitch(16, 9), note(60));
    EXPECT_NE(midi->eventMasks[16][10], 0);
    EXPECT_FLOAT_EQ(pitch(16, 10), note(64));
}
