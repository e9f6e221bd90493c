// The instance's tuning reaching the engine: Scala scales loaded into the tuning state and applied,
// the reference note, the A4 frequency, and a scale loaded while another thread renders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"
#include "instance/PluginBase.h"
#include "storage/MicrotuningState.h"
#include "storage/ScalaDataHolder.h"
#include "support/SignalAnalysis.h"
#include "support/TempDir.h"

using namespace zelvo::test;

namespace {

constexpr double kRate = 44100.0;

// Twelve equal steps with the fifth degree (700 cents) raised by 50 cents.
const char* const kDetunedFifth =
    "! detuned.scl\n"
    "Twelve-tone with a raised fifth\n"
    " 12\n"
    "!\n"
    " 100.0\n 200.0\n 300.0\n 400.0\n 500.0\n 600.0\n 750.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n";
// Five equal steps per octave (240 cents each).
const char* const kFiveTone =
    "Five-tone equal temperament\n"
    "5\n"
    "240.0\n480.0\n720.0\n960.0\n2/1\n";

double equalTempered(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

class TuningTest : public ::testing::Test {
protected:
    UserDataScope scope;
    PluginBase core;

    TuningTest() { core.initialize(); }

    void activate() {
        ASSERT_TRUE(core.setActive(true));
        for (int i = 706; i <= 710; ++i) core.setParameter(i, 1.0f, false);   // effects off: the dry voice
        core.setParameter(P::drift, 0.0f, false);                                   // no pitch drift
        core.beginBlock();
    }

    bool loadScale(const char* text) {
        ScalaDataHolder holder(core.getMicrotuning());
        const std::string bytes(text);
        return holder.loadData(bytes.data(), bytes.size(), 0, 1, "/scales/test.scl");
    }

    // One block the way the render callback runs it: queued changes first, then the engine.
    void block(std::vector<float>& left, std::vector<float>& right) {
        core.beginBlock();
        core.getEngine()->midi()->resetBlockEvents();
        core.getEngine()->process(left.data(), right.data(), int(left.size()));
    }

    // The pitch in Hz of a note held after a settling time.
    double heldPitch(int note) {
        const int frames = core.getBlockSize();
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)), out;
        core.beginBlock();
        core.getEngine()->midi()->resetBlockEvents();
        core.getEngine()->noteOn(0, note, 100);
        core.getEngine()->process(left.data(), right.data(), frames);
        for (int done = frames; done < 8820; done += frames) block(left, right);
        while (out.size() < 22050) {
            block(left, right);
            out.insert(out.end(), left.begin(), left.end());
        }
        core.getEngine()->noteOff(0, note);
        core.getEngine()->panic();
        block(left, right);
        return frequencyByZeroCrossings(out, kRate);
    }
};

TEST_F(TuningTest, WithoutAScaleNotesAreEqualTempered) {
    activate();
    for (int note : {57, 69, 76}) EXPECT_NEAR(cents(heldPitch(note), equalTempered(note)), 0.0, 1.0) << note;
}

TEST_F(TuningTest, AppliedScalaScalePlaysItsPitches) {
    activate();
    ASSERT_TRUE(loadScale(kDetunedFifth));
    core.applyScale();
    // Degree 7 above the reference note 69 and an octave below it; the other keys stay.
    struct Case { int note; double centsOff; };
    for (Case c : {Case{76, 50.0}, Case{64, 50.0}, Case{69, 0.0}, Case{75, 0.0}, Case{77, 0.0}})
        EXPECT_NEAR(cents(heldPitch(c.note), equalTempered(c.note)), c.centsOff, 1.5) << c.note;

    // Five steps to the octave: every key moves 240 cents, five keys make an octave.
    ASSERT_TRUE(loadScale(kFiveTone));
    core.applyScale();
    struct Step { int note; double hz; };
    for (Step s : {Step{69, 440.0}, Step{70, 440.0 * std::pow(2.0, 0.2)}, Step{72, 440.0 * std::pow(2.0, 0.6)},
                   Step{74, 880.0}, Step{64, 220.0}})
        EXPECT_NEAR(cents(heldPitch(s.note), s.hz), 0.0, 1.5) << s.note;

    core.resetScale();
    EXPECT_EQ(core.getMicrotuning()->getSelectedFile(), "");
    EXPECT_NEAR(cents(heldPitch(70), equalTempered(70)), 0.0, 1.0);
}

TEST_F(TuningTest, ReferenceNoteMovesWhereTheScaleStarts) {
    activate();
    ASSERT_TRUE(loadScale(kDetunedFifth));
    core.applyScale();
    core.setReferenceNote(60);
    EXPECT_EQ(core.getReferenceNote(), 60);
    EXPECT_EQ(core.getMicrotuning()->getReferenceNote(), 60);
    EXPECT_NEAR(cents(heldPitch(67), equalTempered(67)), 50.0, 1.5);   // 60 + 7
    EXPECT_NEAR(cents(heldPitch(76), equalTempered(76)), 0.0, 1.5);
    // Out-of-range notes are kept within the MIDI range.
    core.setReferenceNote(300);
    EXPECT_EQ(core.getReferenceNote(), 127);
}

TEST_F(TuningTest, A4IndexSetsTheConcertPitch) {
    activate();
    struct Case { int index; double hz; };
    for (Case c : {Case{0, 432.0}, Case{7, 446.0}, Case{4, 440.0}}) {
        core.setA4FrequencyIndex(c.index);
        EXPECT_EQ(core.getMicrotuning()->getA4Index(), c.index);
        EXPECT_NEAR(cents(heldPitch(69), c.hz), 0.0, 1.0) << c.index;
    }
}

TEST_F(TuningTest, TuningSetBeforeActivationReachesTheNewEngine) {
    ASSERT_TRUE(loadScale(kDetunedFifth));
    core.setA4FrequencyIndex(0);
    core.applyScale();   // no engine yet: the state is taken when one is made
    activate();
    EXPECT_NEAR(cents(heldPitch(76), equalTempered(76) * 432.0 / 440.0), 50.0, 1.5);
}

TEST_F(TuningTest, LatestTuningWinsWhenSeveralChangesWaitForOneBlock) {
    activate();
    ASSERT_TRUE(loadScale(kDetunedFifth));
    core.applyScale();
    core.resetScale();
    ASSERT_TRUE(loadScale(kFiveTone));
    core.applyScale();
    EXPECT_NEAR(cents(heldPitch(74), 880.0), 0.0, 1.5);
    core.applyScale();
    core.resetScale();
    EXPECT_NEAR(cents(heldPitch(74), equalTempered(74)), 0.0, 1.0);
}

// The engine plays from its own copy: the tuning state's table is reallocated by every load
// while the audio thread renders (run under ThreadSanitizer by `make tsan`).
// How many blocks the render thread gets through depends on the scheduler, so it releases each
// note before playing the next: the engine refuses note-ons once more than 256 notes are held,
// and a thread that only ever pressed keys would leave the final note unplayed on a busy machine.
TEST_F(TuningTest, LoadingScalesWhileRenderingIsClean) {
    activate();
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> left(size_t(core.getBlockSize())), right(left.size());
        int blocks = 0;
        int held = -1;
        while (!stop.load() || blocks < 4) {
            core.beginBlock();
            core.getEngine()->midi()->resetBlockEvents();
            if (blocks % 16 == 0) {
                if (held >= 0) core.getEngine()->noteOff(0, held);
                held = 60 + blocks % 24;
                core.getEngine()->noteOn(0, held, 100);
            }
            core.getEngine()->process(left.data(), right.data(), int(left.size()));
            for (float v : left)
                if (!std::isfinite(v)) finite.store(false);
            ++blocks;
        }
        core.getEngine()->noteOff(0, held);
    });
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(loadScale(i % 2 ? kFiveTone : kDetunedFifth));
        core.applyScale();
        core.setReferenceNote(60 + i % 12);
        core.setA4FrequencyIndex(i % 8);
        if (i % 7 == 0) core.resetScale();
        std::this_thread::yield();
    }
    ASSERT_TRUE(loadScale(kFiveTone));
    core.applyScale();
    core.setReferenceNote(69);
    core.setA4FrequencyIndex(4);
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    core.getEngine()->panic();
    EXPECT_NEAR(cents(heldPitch(74), 880.0), 0.0, 1.5);
}

}  // namespace
