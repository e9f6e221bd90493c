// The engine's clock counts rendered frames: renders are independent of the process's age and of
// rendering speed; the note clock, the unison start phases and the LFO restart read it.
#include <gtest/gtest.h>

#include <vector>

#include "SoundRig.h"
#include "engine/EngineClock.h"

namespace {

constexpr int kOsc1Detune = P::osc1_udet, kOsc1Count = P::osc1_ucnt;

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

TEST(EngineClock, CountsRenderedFramesInWholeMillisecondsAcrossRateChanges) {
    struct Case {
        float rate;
        int frames;      // rendered at this rate, after the rows above
        int offset;      // read at this offset of the next block
        int64_t milliseconds;
    };
    // One clock through the rows: 1.5 s at 44.1 kHz, then rate changes carry on from there.
    const Case cases[] = {
        {44100.0f, 0, 0, 0},
        {44100.0f, 44, 0, 0},            // 0.998 ms: still 0 in whole milliseconds
        {44100.0f, 1, 0, 1},             // 45 frames: 1.02 ms
        {44100.0f, 66105, 0, 1500},      // 1.5 s exactly
        {44100.0f, 0, 441, 1510},        // the offset within the coming block counts
        {96000.0f, 96000, 0, 2500},      // a new rate continues from the time reached
        {8000.0f, 4000, 8, 3001},
        {192000.0f, 0, 0, 3000},
    };
    EngineClock clock;
    clock.advance(1000);  // no rate yet: nothing to count
    EXPECT_EQ(clock.milliseconds(), 0);
    for (const Case& c : cases) {
        clock.setRate(c.rate);
        clock.advance(c.frames);
        EXPECT_EQ(clock.milliseconds(c.offset), c.milliseconds) << c.rate << " " << c.frames;
        EXPECT_FLOAT_EQ(clock.seconds(c.offset), static_cast<float>(c.milliseconds) * 0.001f);
    }
    clock.stamp(12.5f);
    EXPECT_EQ(clock.milliseconds(), 12500);
    clock.advance(192000);
    EXPECT_EQ(clock.milliseconds(), 13500);
    // 64-bit count: ten days at 192 kHz lie far beyond 32 bits of frames.
    for (int k = 0; k < 1000; ++k) clock.advance(192000 * 864);
    EXPECT_EQ(clock.milliseconds(), 13500 + int64_t(864000) * 1000);
}

TEST(EngineClock, SameFrameAfterARateChangeOrStampIsTimedAnew) {
    // Each pair reads the same frame count twice with the clock moved in between: the second
    // answer must come from the new origin, not from the first read.
    EngineClock clock;
    clock.setRate(48000.0f);
    clock.advance(96000);
    EXPECT_EQ(clock.milliseconds(), 2000);
    EXPECT_EQ(clock.milliseconds(), 2000);
    clock.setRate(96000.0f);  // frames start again from 0 at the new rate
    clock.advance(96000);
    EXPECT_EQ(clock.milliseconds(), 3000);
    clock.stamp(1.0f);
    clock.advance(96000);
    EXPECT_EQ(clock.milliseconds(), 2000);
    clock.stamp(7.0f);
    clock.advance(96000);
    EXPECT_EQ(clock.milliseconds(), 8000);
    EXPECT_EQ(clock.milliseconds(96), 8001);
    EXPECT_EQ(clock.milliseconds(), 8000);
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
    EXPECT_NEAR(context.noteInterval, 0.25f, 1e-5f);  // whole milliseconds x 0.001 in float
    EXPECT_FLOAT_EQ(context.lastNoteTime, 10.25f);
    // Without a new stamp the rendered frames are the time that passed: one block of 512, plus
    // the note's offset in its block, 953 frames = 21.6 ms.
    rig.noteOn(62, 100, 441);
    rig.render(512);
    EXPECT_NEAR(context.noteInterval, 0.021f, 1e-4f);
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
