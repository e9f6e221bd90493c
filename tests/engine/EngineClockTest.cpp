// The engine's wall clock: held at a stamped time it makes renders independent of the process's
// age and of rendering speed; the note clock, the unison start phases and the LFO restart read it.
#include <gtest/gtest.h>

#include <vector>

#include "SoundRig.h"
#include "engine/EngineClock.h"

namespace {

constexpr int kOsc1Detune = 34, kOsc1Count = 36;

// One note with nine detuned sub-voices, the clock held at `seconds` from the rig's start on.
std::vector<float> unisonNote(float seconds) {
    SoundRig rig;
    rig.engine().context.clock.stamp(seconds);
    rig.noDrift();
    rig.setOption(kOsc1Count, 8);
    rig.set(kOsc1Detune, 0.5f);
    rig.noteOn(57);
    rig.render(8192);
    return rig.left;
}

}  // namespace

TEST(EngineClock, HeldClockStandsStillAndRunsOnFromItsReading) {
    EngineClock clock;
    EXPECT_FALSE(clock.held());
    clock.stamp(12.5f);
    EXPECT_TRUE(clock.held());
    EXPECT_EQ(clock.seconds(), 12.5f);
    EXPECT_EQ(clock.seconds(), 12.5f);
    clock.run();
    EXPECT_FALSE(clock.held());
    EXPECT_GE(clock.seconds(), 12.5f);
    EXPECT_LT(clock.seconds(), 22.5f);
}

TEST(EngineClock, NoteClockMeasuresIntervalsOnTheEngineClock) {
    SoundRig rig;
    auto& context = rig.engine().context;
    context.clock.stamp(10.0f);
    rig.noteOn(57);
    rig.render(512);
    EXPECT_FLOAT_EQ(context.noteInterval, 10.0f);  // the first note: the clock's age
    context.clock.stamp(10.25f);
    rig.noteOn(60);
    rig.render(512);
    EXPECT_FLOAT_EQ(context.noteInterval, 0.25f);
    EXPECT_FLOAT_EQ(context.lastNoteTime, 10.25f);
}

TEST(EngineClock, SameInputAndClockRenderTheSameAtAnyAge) {
    // Ages below and above the 1.5 s window in which unison sub-voices share their start phase
    // and the 1 s after which an LFO starts at a fresh phase.
    for (float age : {0.0f, 1.2f, 30.0f, 5000.0f}) {
        const auto a = unisonNote(age), b = unisonNote(age);
        EXPECT_EQ(a, b) << age;
    }
    EXPECT_NE(unisonNote(0.0f), unisonNote(30.0f));  // the clock does reach the sub-voices
}
