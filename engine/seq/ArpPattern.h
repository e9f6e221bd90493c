#pragma once

#include <cstdint>

#include "engine/WhiteNoise.h"
#include "engine/seq/FixedList.h"

// One note of the arpeggiator's pattern lists.
struct ArpNote {
    int32_t note = 0;
    int32_t velocity = 0;
    int32_t offset = 0;   // sample offset in the block
    int32_t length = 0;   // samples
    int32_t state = 0;    // 0 new, 1 sounding, 2 ended
};

// The arpeggiator's pattern generator: keeps the held keys, builds the note sequence of one of
// ten patterns from them, plays one entry per step and turns the notes it sounds into note starts
// and ends at sample offsets. [audio thread]
class ArpPattern {
public:
    enum Mode : int {
        kUp = 0, kDown = 1, kUpDown = 2, kUpDown2 = 3, kDownUp = 4, kDownUp2 = 5,
        kRandom = 6, kOrdered = 7, kStep = 8, kChord = 9,
    };
    enum VelocityMode : int { kKey = 0, kHold = 1, kStepVelocity = 2, kStepKey = 3, kStepHold = 4 };
    static constexpr int kSteps = 16;
    static constexpr int kMaxHeld = 256;
    static constexpr int kMaxSequence = 4 * kMaxHeld * 2;   // four octaves, up and down
    static constexpr int kMaxActive = 1024;
    static constexpr int kMaxPending = 1024;                // one block's events at most
    static constexpr int kLowestNote = 0;
    static constexpr int kHighestNote = 127;

    ArpPattern();

    // A key event of the block: kind 1 note on, 2 note off.
    void addEvent(int offset, int kind, int note, int velocity);
    // Rebuilds sorted and sequence from held under the current mode, octaves and steps.
    void rebuild();
    // Plays the next step at sample offset with a gate of `gate` samples.
    void playStep(int offset, int32_t gate);
    // Moves the sounding notes on by one sample at offset, recording starts and ends in pending.
    void tick(int offset);
    // Ends every sounding note at the next tick (the last key was released).
    void releaseAll();
    // No key is held any more: empties held, sorted and sequence.
    void forgetKeys();
    // Empties held, sorted, sequence, active and pending, and drops a start still counting down.
    void clearLists();

    // Fields, in the order of the design.
    int32_t mode = 0;
    int32_t velocityMode = 0;
    int32_t octaveIndex = 0;
    int32_t wrapIndex = 16;
    int32_t stepNote[kSteps] = {};
    int32_t stepVelocity[kSteps];
    float stepLevel[kSteps];
    FixedList<ArpNote, kMaxHeld> held;
    FixedList<ArpNote, kMaxHeld> sorted;
    FixedList<ArpNote, kMaxSequence> sequence;
    FixedList<ArpNote, kMaxActive> active;
    FixedList<ArpNote, kMaxPending> pending;
    int32_t waiting = 0;
    int32_t startCountdown = 0;
    int32_t sequencePosition = 0;
    int32_t stepPosition = 0;
    int32_t restart = 0;
    int32_t lastVelocity = 0;
    int32_t lastNote = 0;
    int32_t lastStep = 0;
    WhiteNoise random;            // seeds 0x67452301, 0xEFCDAB89, scale 2^-31
    int32_t previousNote = 0;

private:
    void appendUp(int skip);
    void appendDown(int skip);
    // True when the note already sounds; it then lasts `gate` samples longer.
    bool lengthen(int note, int32_t gate);
    void startNote(int note, int velocity, int offset, int32_t gate);
};
