#pragma once

#include <cstdint>

#include "engine/EngineRates.h"

// The sample-accurate step clock of the arpeggiator and the step modulators: one position (step
// number and phase within the step) per voice, moving at a free rate or a division of the tempo,
// with swing on the synced divisions, restart on note start, loop or one-shot runs and placement
// by the host's song position. It makes no values itself; its owner asks it where each voice
// stands, sample by sample.
//
// The phase is kept in 16.48 fixed point: a step of an exact number of samples (1/16 at 120 beats
// per minute and 48 kHz is 6000) then ends on exactly that sample, however long the clock runs.
class StepClock {
public:
    static constexpr int kVoices = 17;
    static constexpr int kSteps = 16;
    static constexpr int kDivisions = 21;
    static constexpr int kFreeRates = 12;
    static constexpr int32_t kMaxGate = 1 << 30;   // samples: a clock that stands still
    // Division table: tempo / D steps per second (D = 240 x the division as a fraction of a whole).
    static const double kDivisionTable[kDivisions];
    // Free-rate table, steps per second, read at freeRate x 11 with linear interpolation.
    static const double kFreeRateTable[kFreeRates];

    StepClock() { reset(); }

    // [audio thread or main thread] Every field 0, dirty 1: every voice stopped.
    void reset();
    // [audio thread] Recomputes the increments when dirty or when tempo or sample rate changed;
    // once per block, before the per-sample loop.
    void updateRate(const EngineRates& rates);
    // [audio thread] Moves voice v on by one sample. A marker with bit value 4 (the LFO restart
    // code of a note start, or the arpeggiator's restart marker 7) restarts the voice; n is the
    // sample's offset in the block.
    inline void advance(const EngineRates& rates, int v, int32_t marker, int n);
    // [audio thread] Gate length in samples of voice 0's current step (the arpeggiator's notes).
    int32_t gateLength() const;
    // [audio thread] Phase (0..1) of voice v's current step.
    float phaseOf(int v) const { return static_cast<float>(static_cast<double>(fixedPhase[v]) * kInverseOne); }
    // [audio thread] Length in samples of a step of the given number at the current rate.
    double stepSamples(int stepNumber) const { return (stepNumber & 1) ? samplesOdd : samplesEven; }

    // Fields, in the order of the design.
    int32_t dirty;
    float freeRate;                  // 0..1, free mode only
    int32_t divisionIndex;           // 0..20 into the division table
    int32_t followDivisionIndex;     // the arpeggiator's division: swing only when equal
    int32_t firstStep;               // 0..15
    int32_t lastStep;                // 0..15
    int32_t loop;
    int32_t retrigger;
    int32_t mode;                    // 0 free, 1 tempo sync, 2 tempo sync placed by song position
    float swingControl;
    float swing;                     // 0..1, 0.5 straight
    float lengthControl;
    float length;                    // gate length, fraction of the step
    int32_t tie[kSteps];
    int32_t stepAtSample[kVoices];   // step at the sample just processed, before it moved on
    float phaseAtSample[kVoices];    // phase at the sample just processed, before it moved on
    float cachedTempo;               // beats per minute
    float cachedSampleRate;          // Hz
    float incrementOdd;              // steps per sample, odd step numbers
    float incrementEven;             // steps per sample, even step numbers
    int32_t step[kVoices];
    int32_t running[kVoices];
    int32_t stepChanged;

private:
    static constexpr uint64_t kOne = uint64_t{1} << 48;
    static constexpr double kInverseOne = 1.0 / 281474976710656.0;

    // Places voice v where the song position (plus the elapsed part of the block) says.
    void place(const EngineRates& rates, int v, int n);

    uint64_t fixedPhase[kVoices];
    uint64_t fixedIncrementOdd;
    uint64_t fixedIncrementEven;
    double samplesOdd;               // samples per odd step (infinite while the clock stands)
    double samplesEven;
    double swingShift;               // s of the swing in use: even steps 1 + s, odd ones 1 - s
};

inline void StepClock::advance(const EngineRates& rates, int v, int32_t marker, int n) {
    if (marker & 4) {
        running[v] = 1;
        if (retrigger) {
            fixedPhase[v] = 0;
            step[v] = loop ? 0 : firstStep;
            stepChanged = 1;
        } else if (mode == 2) {
            place(rates, v, n);
        }
    }
    if (!running[v])
        return;
    // A phase that reached 1 on the previous sample begins the next step on this one, so that a
    // step of N samples covers exactly N samples and its successor starts on the grid.
    if (fixedPhase[v] >= kOne) {
        fixedPhase[v] -= kOne;
        stepChanged = 1;
        if (step[v] + 1 <= lastStep) {
            step[v] += 1;
        } else if (retrigger && !loop) {
            // A one-shot run is over: the voice stands at its last position until the next restart.
            running[v] = 0;
            fixedPhase[v] += kOne;
            return;
        } else {
            step[v] = firstStep;
        }
    }
    stepAtSample[v] = step[v];
    phaseAtSample[v] = static_cast<float>(static_cast<double>(fixedPhase[v]) * kInverseOne);
    fixedPhase[v] += (step[v] & 1) ? fixedIncrementOdd : fixedIncrementEven;
}
