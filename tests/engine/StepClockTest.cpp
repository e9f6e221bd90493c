/*
 * Drives a StepClock directly, one sample and one voice at a time, and checks where its steps
 * begin, how far each has run and how long its gate lasts. A test fills in the settings, calls
 * updateRate to turn them into step lengths, then calls advance with an event code and the
 * sample's place in the block. The outcome is read back from the per-voice arrays stepAtSample,
 * phaseAtSample and running, or from stepChanged. Expected values are worked out by hand, mostly
 * at 48 kHz and 120 bpm, where a sixteenth lasts 6000 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineRates.h"
#include "engine/seq/StepClock.h"

namespace {

// Indexes into the clock's division list, not note denominators. In samples per step = rate x D /
// tempo, index 16 stands for D = 15, index 13 for 30 and index 10 for 60.
constexpr int kDiv16th = 16;   // 1/16
constexpr int kDiv8th = 13;    // 1/8
constexpr int kDiv4th = 10;    // 1/4

// inverseRate and rateRatio are derived here so that they agree with sampleRate; at 48000 the
// ratio to 44.1 kHz is 0.91875. songPosition counts sixteenths.
EngineRates ratesAt(float rate, float tempo, float songPosition = 0.0f) {
    EngineRates r;
    r.sampleRate = rate;
    r.inverseRate = 1.0f / rate;
    r.rateRatio = 44100.0f / rate;
    r.tempo = tempo;
    r.songPosition = songPosition;
    return r;
}

// A synced, looping, retriggered clock over all 16 steps, straight.
StepClock syncedClock(int division) {
    StepClock c;
    c.mode = 1;
    c.divisionIndex = division;
    // Swing acts only when this equals divisionIndex, so a test that raises swing on this clock
    // gets swung steps without further setup.
    c.followDivisionIndex = division;
    c.firstStep = 0;
    c.lastStep = 15;
    c.loop = 1;
    c.retrigger = 1;
    c.swing = 0.5f;
    c.length = 0.5f;
    return c;
}

// Runs voice v for n samples after a restart at sample 0 and returns the samples on which a new
// step began (as the owner sees it: stepAtSample differs from the sample before), plus the steps.
struct ClockRun {
    // Parallel lists: steps[k] is the step that began on sample starts[k].
    std::vector<long> starts;
    std::vector<int> steps;
};
ClockRun run(StepClock& c, const EngineRates& r, long n, int v = 0, long restartAt = 0) {
    ClockRun out;
    c.updateRate(r);
    // No step has this number, so the first step after the restart is recorded as a start too.
    int previous = -1;
    for (long i = 0; i < n; ++i) {
        // Code 4 is a note start and 0 is no event. The last argument wraps as if the audio came
        // in blocks of 1024 samples.
        c.advance(r, v, i == restartAt ? 4 : 0, static_cast<int>(i % 1024));
        // Steps are told apart by number alone, so a step that follows itself would not be
        // recorded, nor is anything while the voice stands still.
        if (c.running[v] && c.stepAtSample[v] != previous) {
            out.starts.push_back(i);
            out.steps.push_back(c.stepAtSample[v]);
            previous = c.stepAtSample[v];
        }
    }
    return out;
}

}  // namespace

TEST(StepClock, StepsBeginOnTheSampleTheTempoGives) {
    struct Case {
        float rate;
        float tempo;
        int division;
        double samplesPerStep;   // rate x D / tempo
    };
    const Case cases[] = {
        {48000.0f, 120.0f, kDiv16th, 6000.0},
        {44100.0f, 90.0f, kDiv4th, 29400.0},
        {96000.0f, 150.0f, kDiv8th, 19200.0},
        {44100.0f, 120.0f, kDiv16th, 5512.5},
        {48000.0f, 140.0f, kDiv16th, 48000.0 * 15.0 / 140.0},
        {44100.0f, 133.0f, 20, 44100.0 * 3.75 / 133.0},
    };
    for (const Case& k : cases) {
        StepClock c = syncedClock(k.division);
        c.lastStep = 15;
        const long steps = 40;
        // The two extra samples carry the run just past the start of step 40, so one more start is
        // recorded than the loop below checks.
        const ClockRun r = run(c, ratesAt(k.rate, k.tempo), static_cast<long>(k.samplesPerStep * steps) + 2);
        ASSERT_GE(r.starts.size(), static_cast<size_t>(steps)) << k.rate << " " << k.tempo;
        for (long s = 0; s < steps; ++s) {
            // A step begins on the first whole sample at or after its exact time: with 5512.5
            // samples per step, step 1 begins on 5513 and step 2 on 11025. The small subtraction
            // keeps a product that rounds slightly above a whole number from being pushed to the
            // next sample.
            EXPECT_EQ(r.starts[s], static_cast<long>(std::ceil(s * k.samplesPerStep - 1e-9)))
                << "step " << s << " at " << k.rate << " Hz, " << k.tempo << " bpm";
            EXPECT_EQ(r.steps[s], s % 16);
        }
    }
}

TEST(StepClock, ExactStepsStayOnTheGridOverALongRun) {
    StepClock c = syncedClock(kDiv16th);
    const EngineRates r = ratesAt(48000.0f, 120.0f);
    // A phase step of 1/6000 has no exact binary form, so rounding errors could add up over 12
    // million samples and move a boundary. The extra sample lets the start of step 2000, the
    // 2001st entry, be seen.
    const ClockRun out = run(c, r, 6000L * 2000 + 1);
    ASSERT_EQ(out.starts.size(), 2001u);
    EXPECT_EQ(out.starts.back(), 6000L * 2000);
}

TEST(StepClock, SwingLengthensEvenStepsOnlyOnTheFollowedDivision) {
    struct Case {
        const char* what;
        int mode;
        float swing;
        int follow;       // followDivisionIndex
        // The even step lasts 1 + 0.6 x (swing - 0.5) times the straight length and the odd one
        // gives back the difference: at 0.75 that is 6000 x 1.15 = 6900 and 12000 - 6900 = 5100.
        long even, odd;   // samples
    };
    const Case cases[] = {
        {"full swing", 1, 1.0f, kDiv16th, 7800, 4200},
        {"three quarters", 1, 0.75f, kDiv16th, 6900, 5100},
        {"straight", 1, 0.5f, kDiv16th, 6000, 6000},
        {"other division", 1, 1.0f, kDiv8th, 6000, 6000},
        {"placed by song position", 2, 1.0f, kDiv16th, 7800, 4200},
    };
    for (const Case& k : cases) {
        StepClock c = syncedClock(kDiv16th);
        c.mode = k.mode;
        c.swing = k.swing;
        c.followDivisionIndex = k.follow;
        const ClockRun r = run(c, ratesAt(48000.0f, 120.0f), 4 * 6000 + 10);
        ASSERT_GE(r.starts.size(), 5u) << k.what;
        EXPECT_EQ(r.starts[1] - r.starts[0], k.even) << k.what;
        EXPECT_EQ(r.starts[2] - r.starts[1], k.odd) << k.what;
        EXPECT_EQ(r.starts[3] - r.starts[2], k.even) << k.what;
        EXPECT_EQ(r.starts[4], 4 * 6000) << k.what << ": a pair keeps its straight length";
    }
    // Free mode ignores swing.
    StepClock c = syncedClock(kDiv16th);
    c.mode = 0;
    // The control times 11 is the position in the rate table, and 48000 / 30 gives the 1600
    // samples expected below.
    c.freeRate = 10.0f / 11.0f;   // table point 10: 30 steps per second
    c.swing = 1.0f;
    const ClockRun r = run(c, ratesAt(48000.0f, 120.0f), 4 * 1600 + 10);
    ASSERT_GE(r.starts.size(), 4u);
    EXPECT_EQ(r.starts[1] - r.starts[0], 1600);
    EXPECT_EQ(r.starts[2] - r.starts[1], 1600);
}

TEST(StepClock, FreeRateReadsItsTableWithInterpolation) {
    struct Case {
        float control;
        double stepsPerSecond;
    };
    // A control of 0.5 falls at position 5.5, halfway between the entries 1.25 and 2.0, which
    // gives 1.625 steps per second.
    const Case cases[] = {{1.0f, 100.0}, {8.0f / 11.0f, 5.0}, {0.5f, (1.25 + 2.0) / 2.0}, {3.0f / 11.0f, 0.33}};
    for (const Case& k : cases) {
        StepClock c = syncedClock(kDiv16th);
        c.mode = 0;
        c.freeRate = k.control;
        const EngineRates r = ratesAt(48000.0f, 120.0f);
        c.updateRate(r);
        // incrementEven is the part of a step covered per sample. Comparing a ratio with 1 keeps
        // the tolerance relative, so slow and fast rates are held to the same precision.
        EXPECT_NEAR(c.incrementEven * 48000.0 / k.stepsPerSecond, 1.0, 1e-6) << k.control;
        EXPECT_NEAR(c.stepSamples(0) * k.stepsPerSecond / 48000.0, 1.0, 1e-6) << k.control;
    }
    // Rate 0: the voice never leaves its step.
    StepClock c = syncedClock(kDiv16th);
    c.mode = 0;
    c.freeRate = 0.0f;
    const ClockRun r = run(c, ratesAt(48000.0f, 120.0f), 100000);
    EXPECT_EQ(r.starts.size(), 1u);
    EXPECT_EQ(c.stepAtSample[0], 0);
    EXPECT_EQ(c.phaseAtSample[0], 0.0f);
}

TEST(StepClock, RestartLoopAndOneShot) {
    const EngineRates rates = ratesAt(48000.0f, 120.0f);
    {   // Loop and retrigger: from step 0 once, then firstStep..lastStep.
        StepClock c = syncedClock(kDiv16th);
        c.firstStep = 4;
        c.lastStep = 7;
        const ClockRun r = run(c, rates, 6000L * 14);
        const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5};
        EXPECT_EQ(r.steps, expected);
    }
    {   // One-shot: firstStep..lastStep once, then the voice stands at its last position.
        StepClock c = syncedClock(kDiv16th);
        c.firstStep = 4;
        c.lastStep = 7;
        c.loop = 0;
        // Ten step lengths are far more than the four steps need, so the checks below see the
        // voice long after it stopped.
        const ClockRun r = run(c, rates, 6000L * 10);
        const std::vector<int> expected = {4, 5, 6, 7};
        EXPECT_EQ(r.steps, expected);
        EXPECT_EQ(r.starts.back(), 3 * 6000);
        EXPECT_EQ(c.running[0], 0);
        EXPECT_EQ(c.stepAtSample[0], 7);
        // The phase stays at the last sample of step 7 and does not wrap to 0, so an owner reading
        // it keeps the step's end value.
        EXPECT_NEAR(c.phaseAtSample[0], 5999.0 / 6000.0, 1e-6);
        // The next note start runs it again.
        c.advance(rates, 0, 4, 0);
        EXPECT_EQ(c.running[0], 1);
        EXPECT_EQ(c.stepAtSample[0], 4);
        EXPECT_EQ(c.phaseAtSample[0], 0.0f);
    }
    {   // Retrigger off: a note start only sets the voice running; later ones do not move it.
        StepClock c = syncedClock(kDiv16th);
        c.retrigger = 0;
        c.updateRate(rates);
        for (int i = 0; i < 9000; ++i)
            c.advance(rates, 0, i == 0 || i == 7000 ? 5 : 0, i);
        // The last sample is 8999, which is 2999 samples into step 1. Had the note at 7000 moved
        // the voice, it would still be in step 0.
        EXPECT_EQ(c.stepAtSample[0], 1);
        EXPECT_NEAR(c.phaseAtSample[0], 2999.0 / 6000.0, 1e-6);
    }
    {   // Voices are independent; a stopped voice does not move; a release (0x70) restarts nothing.
        StepClock c = syncedClock(kDiv16th);
        c.updateRate(rates);
        for (int i = 0; i < 7000; ++i) {
            c.advance(rates, 3, i == 100 ? 4 : (i == 200 ? 0x70 : 0), i);
            c.advance(rates, 5, 0, i);
        }
        // Voice 3 started on sample 100, so its step 1 spans 6100 to 12099 and holds the last
        // sample, 6999. Voice 5 got no event and so never began to run.
        EXPECT_EQ(c.stepAtSample[3], 1);
        EXPECT_EQ(c.running[5], 0);
    }
}

TEST(StepClock, RestartMarkerReportsAStepChange) {
    StepClock c = syncedClock(kDiv16th);
    const EngineRates rates = ratesAt(48000.0f, 120.0f);
    c.updateRate(rates);
    c.advance(rates, 0, 7, 0);
    EXPECT_EQ(c.stepChanged, 1);
    // Cleared by the reader after each report, so that a flag found set later stands for a new
    // step.
    c.stepChanged = 0;
    int changes = 0;
    long at = -1;
    for (int i = 1; i < 6500; ++i) {
        c.advance(rates, 0, 0, i);
        if (c.stepChanged) {
            ++changes;
            at = i;
            c.stepChanged = 0;
        }
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(at, 6000);   // the owner hears of the new step on its first sample
    EXPECT_EQ(c.step[0], 1);
}

TEST(StepClock, SongPositionPlacesTheVoiceWhileTheTransportPlays) {
    struct Case {
        const char* what;
        float songPosition;   // sixteenths
        int offset;           // sample of the note start in the block
        int division;
        int first, last;
        // The position is first turned into steps: 5.0 sixteenths are 2.5 eighths, so step 2 at
        // phase 0.5. The whole part then wraps over the loop's length, counted from the song
        // start: 9 in a loop of 2 to 5 gives 2 + 9 % 4 = 3. Negative positions round down, so -2.5
        // becomes -3 and wraps to 13. A loop whose end lies before its start counts as one step
        // long.
        int step;
        float phase;
    };
    // 120 bpm at 48 kHz: a sixteenth is 6000 samples.
    const Case cases[] = {
        {"on a sixteenth grid", 5.25f, 0, kDiv16th, 0, 15, 5, 0.25f},
        {"later in the block", 5.25f, 3000, kDiv16th, 0, 15, 5, 0.75f},
        {"wrapped into the loop", 9.5f, 0, kDiv16th, 2, 5, 3, 0.5f},
        {"eighth notes", 5.0f, 0, kDiv8th, 0, 15, 2, 0.5f},
        {"past the whole pattern", 37.0f, 0, kDiv16th, 0, 15, 5, 0.0f},
        {"before the song start", -2.5f, 0, kDiv16th, 0, 15, 13, 0.5f},
        {"empty loop is its first step", 9.5f, 0, kDiv16th, 6, 2, 6, 0.5f},
        {"one-step loop", 9.5f, 0, kDiv16th, 3, 3, 3, 0.5f},
    };
    for (const Case& k : cases) {
        StepClock c = syncedClock(k.division);
        c.mode = 2;
        c.retrigger = 0;
        c.firstStep = k.first;
        c.lastStep = k.last;
        const EngineRates rates = ratesAt(48000.0f, 120.0f, k.songPosition);
        c.updateRate(rates);
        // The offset moves the placement on by the time since the block began: 3000 samples are
        // half a sixteenth, so 5.25 becomes 5.75.
        c.advance(rates, 2, 4, k.offset);
        EXPECT_EQ(c.stepAtSample[2], k.step) << k.what;
        EXPECT_NEAR(c.phaseAtSample[2], k.phase, 1e-4) << k.what;
        EXPECT_TRUE(std::isfinite(c.phaseAtSample[2])) << k.what;
    }
}

TEST(StepClock, PlacementAgreesWithAClockThatRanFromTheSongStart) {
    // With swing, a voice placed at a song position stands where a clock started at position 0
    // stands after the same time.
    for (float swing : {0.5f, 0.75f, 1.0f, 0.2f}) {
        const EngineRates start = ratesAt(48000.0f, 120.0f);
        StepClock running = syncedClock(kDiv16th);
        running.swing = swing;
        running.updateRate(start);
        // 21 sixteenths go beyond the 16 steps, so the comparison also covers the wrap back to
        // step 0.
        for (long m = 0; m <= 6000L * 21; ++m) {
            running.advance(start, 0, m == 0 ? 4 : 0, 0);
            // Checks every quarter of a straight step. Multiples of 12000 end a swing pair
            // whatever the swing, where the slightest disagreement would show as a different step.
            if (m % 1500 != 0 || m == 0)
                continue;
            StepClock placed = syncedClock(kDiv16th);
            placed.swing = swing;
            placed.mode = 2;
            placed.retrigger = 0;
            // Song position is straight time, so the placed clock must apply swing itself: at 6000
            // samples with swing 0.75, both clocks are still in step 0, at 6000 / 6900 of its
            // length.
            const EngineRates at = ratesAt(48000.0f, 120.0f, static_cast<float>(m) / 6000.0f);
            placed.updateRate(at);
            placed.advance(at, 0, 4, 0);
            ASSERT_EQ(placed.stepAtSample[0], running.stepAtSample[0]) << "swing " << swing << " at " << m;
            ASSERT_NEAR(placed.phaseAtSample[0], running.phaseAtSample[0], 2e-3) << "swing " << swing << " at " << m;
        }
    }
}

TEST(StepClock, DegenerateRatesKeepTheClockStill) {
    for (float tempo : {0.0f, -60.0f, NAN}) {
        StepClock c = syncedClock(kDiv16th);
        const ClockRun r = run(c, ratesAt(48000.0f, tempo), 50000);
        EXPECT_EQ(r.starts.size(), 1u) << tempo;
        EXPECT_EQ(c.stepAtSample[0], 0);
        // Comparisons with NaN are false, so these two range checks also reject a NaN phase.
        EXPECT_GE(c.phaseAtSample[0], 0.0f);
        EXPECT_LT(c.phaseAtSample[0], 1.0f);
        // A step that never ends has no length to take a share of, so the gate takes its upper
        // limit.
        EXPECT_EQ(c.gateLength(), StepClock::kMaxGate);
    }
    // Out-of-range division indexes read the table's ends.
    StepClock c = syncedClock(99);
    c.updateRate(ratesAt(48000.0f, 120.0f));
    // Index 99 reads the same entry as index 20, D = 3.75, which makes 1500 samples.
    EXPECT_DOUBLE_EQ(c.stepSamples(0), 48000.0 * 3.75 / 120.0);
    // A tempo so high that a step would be shorter than a sample: one step per sample.
    StepClock fast = syncedClock(20);
    // The formula gives 8000 x 3.75 / 1000000 = 0.03 samples per step, so without the limit the
    // clock would pass many steps within one sample.
    const ClockRun r = run(fast, ratesAt(8000.0f, 1e6f), 20);
    EXPECT_EQ(r.starts.size(), 20u);
}

TEST(StepClock, GateLengthFollowsTheStepItsTieAndTheLength) {
    StepClock c = syncedClock(kDiv16th);
    const EngineRates rates = ratesAt(48000.0f, 120.0f);
    c.length = 0.5f;
    c.tie[1] = 1;
    c.updateRate(rates);
    c.advance(rates, 0, 4, 0);
    // 6000 x 0.5 x 0.99 = 2970: an untied gate closes slightly before its share of the step is
    // over.
    EXPECT_EQ(c.gateLength(), static_cast<int>(6000 * 0.5 * 0.99));
    for (int i = 1; i <= 6000; ++i)
        c.advance(rates, 0, 0, i);
    ASSERT_EQ(c.step[0], 1);
    EXPECT_EQ(c.gateLength(), 6005);   // a tied step's gate overlaps the next step by 5 samples
    // length and tie are read when the gate is asked for, so these changes need no updateRate,
    // unlike the swing below.
    c.length = 1.0f;
    c.tie[1] = 0;
    EXPECT_EQ(c.gateLength(), static_cast<int>(6000 * 0.99));
    // With swing the gate follows the length of the step it belongs to.
    c.swing = 1.0f;
    c.dirty = 1;
    c.updateRate(rates);
    // Step 1 is odd, so full swing shortens it to 4200 samples and its gate to 4158.
    EXPECT_EQ(c.gateLength(), static_cast<int>(4200 * 0.99));
}
