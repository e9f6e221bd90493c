#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "EngineHarness.h"
#include "engine/ModuleMatrix.h"
#include "engine/env/ModuleEnvelope.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "engine/modules/ModuleExtControl.h"

namespace {

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct NotesFixture : ::testing::Test {
    NotesFixture() : h(44100.0f, 256) {
        h.setParameter(P::mode, opt(4));
        h.setParameter(P::poly, opt(15));
        h.render();
    }
    APlugin& e() { return h.engine(); }
    // Poly voices still holding key: the allocator forgets a key once its release is sent.
    int voicesHolding(int key) {
        int held = 0;
        for (int v = 0; v < 16; ++v)
            held += e().midi()->poly().keyOf(v) == key;
        return held;
    }
    float row(int r) {
        h.render();
        return e().extControl()->rowOutput(r)[10];
    }
    EngineHarness h;
};

}  // namespace

TEST_F(NotesFixture, SameKeyTwiceThenOneNoteOff) {
    h.beginBlock();
    h.noteOn(0, 60);
    h.noteOn(5, 60);
    EXPECT_EQ(std::count(e().heldNotes.begin(), e().heldNotes.end(), 60), 2);
    h.noteOff(9, 60);
    EXPECT_TRUE(e().heldNotes.empty());
    EXPECT_EQ(voicesHolding(60), 0);
}

TEST_F(NotesFixture, SustainPedalTable) {
    struct Step {
        int value;
        int sustainAfter;
    };
    // 64 presses, 63 does not, 100 while down changes nothing, 0 releases.
    const Step steps[] = {{63, 0}, {64, 1}, {100, 1}, {0, 0}};
    for (const Step& s : steps) {
        h.cc(64, s.value);
        EXPECT_EQ(e().sustainOn, s.sustainAfter) << s.value;
    }
    // Note on, pedal down, note off, same note again, pedal up: no note off for it.
    h.noteOn(0, 60);
    h.cc(64, 127);
    h.noteOff(1, 60);
    EXPECT_EQ(e().sustainedNotes, std::vector<int32_t>{60});
    EXPECT_EQ(voicesHolding(60), 1);   // still sounding
    h.noteOn(2, 60);
    EXPECT_TRUE(e().sustainedNotes.empty());
    h.cc(64, 0, 3);
    EXPECT_EQ(voicesHolding(60), 2);   // the pedal released nothing: both voices still hold 60
    // A sustained note is released when the pedal comes up.
    h.cc(64, 127);
    h.noteOff(4, 60);
    h.cc(64, 0, 5);
    EXPECT_EQ(voicesHolding(60), 0);
    EXPECT_EQ(e().sustainOn, 0);
}

TEST_F(NotesFixture, NoteListsAreBounded) {
    h.beginBlock();
    for (int i = 0; i < 300; ++i)
        h.noteOn(0, i % 128);
    EXPECT_EQ(e().heldNotes.size(), 257u);
    h.cc(64, 127);
    for (int i = 0; i < 300; ++i) {
        e().heldNotes.push_back(i % 128);
        h.noteOff(0, i % 128);
    }
    EXPECT_EQ(e().sustainedNotes.size(), 257u);
    EXPECT_LE(e().heldNotes.capacity(), 1024u);
}

TEST_F(NotesFixture, ControllerRows) {
    struct Case {
        int controller;
        int value;
        int row;
        float expected;
    };
    const Case cases[] = {
        {1, 127, 0, 1.0f}, {2, 64, 1, 0.5039f}, {4, 127, 2, 1.0f}, {11, 32, 3, 0.2519f}, {64, 127, 4, 1.0f},
    };
    for (const Case& c : cases) {
        h.cc(c.controller, c.value);
        EXPECT_NEAR(row(c.row), c.expected, 1e-4f) << c.controller;
    }
    // Channel pressure through its curve: the value set on the row (later moves are smoothed).
    for (auto [value, expected] : {std::pair{127, 1.0f}, std::pair{64, 0.03194f}, std::pair{0, 0.0f}}) {
        e().controlChange(value, 0, 0.0f, nullptr, APlugin::kRowCodeChannelPressure);
        EXPECT_NEAR(e().extControl()->rowValue(6), expected, 1e-4f) << value;
    }
    e().controlChange(0, 0, -0.5f, nullptr, APlugin::kRowCodePitchBend);
    EXPECT_NEAR(row(5), -0.5f, 1e-4f);
}

TEST_F(NotesFixture, Controllers65And66LeaveBendAndPressureAlone) {
    e().controlChange(0, 0, 0.75f, nullptr, APlugin::kRowCodePitchBend);
    e().controlChange(100, 0, 0.0f, nullptr, APlugin::kRowCodeChannelPressure);
    const float bend = row(5);
    const float pressure = row(6);
    ASSERT_NEAR(bend, 0.75f, 1e-4f);
    h.cc(65, 127);   // row code 64
    h.cc(66, 127);   // row code 65
    EXPECT_EQ(row(5), bend);
    EXPECT_EQ(row(6), pressure);
}

TEST_F(NotesFixture, WheelParametersAndEngineSwitches) {
    h.setParameter(P::bend_wheel, 1.0f);
    EXPECT_NEAR(row(5), 1.0f, 1e-4f);
    h.setParameter(P::mod_wheel, 0.25f);
    EXPECT_NEAR(row(0), 0.25f, 1e-4f);
    h.setParameter(P::anticlick, 0.999f);
    EXPECT_EQ(e().context.anticlick, 0);
    h.setParameter(P::anticlick, 1.0f);
    EXPECT_EQ(e().context.anticlick, 1);
    h.setParameter(P::velocity, 1.0f);
    EXPECT_EQ(e().velocityDepth, 1.0f);
    h.setParameter(P::phs_pre, 0.01f);
    EXPECT_TRUE(e().phaserFirst);
    h.setParameter(P::rev_mode, opt(4));
    EXPECT_FALSE(e().reverbEarly);
    h.setParameter(P::rev_mode, opt(6));
    EXPECT_TRUE(e().reverbEarly);
}

TEST_F(NotesFixture, ShortcutFieldsStartTheRebuildCountdown) {
    h.setParameter(P::env1_target1, opt(45));   // env1 target 1 -> shortcut slot 15
    EXPECT_EQ(e().getMatrix()->slot(15).target[0], 45);
    EXPECT_EQ(e().matrixRebuildCountdown, 10);
    h.render();
    h.setParameter(P::lfo4_vel2, 0.8f);      // lfo4 velocity 2 -> slot 22: does not restart the countdown
    EXPECT_EQ(e().getMatrix()->slot(22).velocity[1], (0.8f - 0.5f) * 2.0f);
    EXPECT_EQ(e().matrixRebuildCountdown, 10 - (256 / 128 + 1));
}

TEST_F(NotesFixture, PlayModeFamilyChangeWaitsForTheNextBlock) {
    h.beginBlock();
    h.noteOn(0, 60);
    h.render();
    h.setParameter(P::mode, opt(1));   // poly -> mono: deferred
    EXPECT_EQ(e().midi()->playMode(), 4);
    EXPECT_EQ(e().requestedPlayMode, 1);
    h.render();   // releases every note, applies the mode at its end
    EXPECT_TRUE(e().heldNotes.empty());
    EXPECT_EQ(e().appliedPlayMode, 1);
    EXPECT_EQ(e().midi()->playMode(), 1);
    EXPECT_EQ(e().context.playMode, 1);
    h.setParameter(P::mode, opt(3));   // within the family: at once
    EXPECT_EQ(e().midi()->playMode(), 3);
}

TEST_F(NotesFixture, NoteOnCancelsPendingAllNotesOff) {
    h.cc(123, 0);   // all notes off
    EXPECT_EQ(e().allNotesOffRequest, 1);
    h.noteOn(0, 62);
    EXPECT_EQ(e().allNotesOffRequest, 0);
    h.cc(120, 0);
    EXPECT_EQ(e().panicCountdown, 2);
    h.noteOn(0, 63);
    EXPECT_EQ(e().panicCountdown, 0);
    auto* arp = static_cast<ModuleArp*>(e().module(APlugin::kArp));
    EXPECT_EQ(arp->inputCount, 2);   // the arpeggiator hears every note
    h.render();
    EXPECT_EQ(arp->inputCount, 0);
}

// Readers skip scanning a stream the engine calls steady: every record of such a block must hold
// one pitch and no code. A held note gets there; its start and a glide do not. Likewise an
// envelope that says it holds (the matrix then reads its first samples only) must hold one value.
TEST(SteadyStreams, HoldOnePitchAndNoCode) {
    struct Case {
        int mode;      // play mode option: 4 poly, 0 mono
        int key;       // the second note, played while the first (60) is held
        float glide;
    };
    const Case cases[] = {{4, 64, 0.0f}, {0, 72, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EngineHarness h(44100.0f, 256);
        h.setParameter(P::mode, opt(c.mode));
        h.setParameter(P::glide, c.glide);
        h.render();
        APlugin& e = h.engine();
        const int n = h.blockSize;
        // Whether the engine calls every sounding voice's stream steady, each such claim checked.
        auto steady = [&] {
            bool all = true;
            for (int v = 0; v < 17; ++v) {
                if (*e.context.voiceActive[v] == 0)
                    continue;
                all = all && e.context.steadyStreams[v];
                if (!e.context.steadyStreams[v])
                    continue;
                const NoteEvent* s = e.context.noteStreams[v];
                EXPECT_EQ(std::bit_cast<uint32_t>(e.context.steadyPitches[v]), std::bit_cast<uint32_t>(s[0].pitch))
                    << "voice " << v;
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(s[i].pitch, s[0].pitch) << "voice " << v << " sample " << i;
                    EXPECT_EQ(s[i].oscCode | s[i].envCode | s[i].lfoCode, 0) << "voice " << v << " sample " << i;
                }
            }
            return all;
        };
        auto envelopeHolds = [&] {
            bool all = true;
            for (int v = 0; v < 17; ++v) {
                if (*e.context.voiceActive[v] == 0)
                    continue;
                const bool holds = e.envelope(0)->holds(v, n);
                all = all && holds;
                const float* out = e.envelope(0)->getVoiceOutputs(0)[v];
                for (int i = 0; holds && i < n; ++i)
                    EXPECT_EQ(out[i], out[0]) << "voice " << v << " sample " << i;
            }
            return all;
        };
        for (int key : {60, c.key}) {
            h.beginBlock();
            h.noteOn(10, key);
            h.render();
            EXPECT_FALSE(steady()) << "the block of a note start";
            EXPECT_FALSE(envelopeHolds()) << "an attack";
            if (c.glide > 0.0f && key != 60) {   // the mono voice glides from the held note
                const NoteEvent* s = e.context.noteStreams[16];
                h.render();
                ASSERT_NE(s[0].pitch, s[n - 1].pitch) << "no glide";
                EXPECT_FALSE(steady()) << "a glide";
            }
            for (int b = 0; b < 400; ++b) {   // past the longest glide here
                h.render();
                steady();
                envelopeHolds();
            }
            EXPECT_TRUE(steady()) << "held notes";
            EXPECT_TRUE(envelopeHolds()) << "sustaining";
        }
    }
}
