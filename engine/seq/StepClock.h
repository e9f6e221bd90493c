#pragma once

#include <bit>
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
    // [audio thread] advance over samples 0 to frames - 1 with markers (null: none), calling
    // emit(from, to, stepAtSample, phaseAtSample) for samples from..to - 1 that share one position
    // (a single sample, or a clock standing until its next restart); the position stays in locals
    // meanwhile. A stretch of samples from..to - 1 inside one step, where the phase only moves on,
    // goes to stretch(from, to, step, fixedPhase, fixedIncrement) instead: sample from + k has the
    // phase fixedPhase + k fixedIncrement (16.48 fixed point, below 1, rounded to float).
    template <class Emit, class Stretch>
    void run(const EngineRates& rates, int v, const int32_t* markers, int frames, Emit&& emit, Stretch&& stretch);
    // [audio thread] Whether voices a and b stand at the same position: run over the same markers,
    // they then move the same way and give the same values.
    bool samePosition(int a, int b) const;
    // [audio thread] Voice to takes voice from's position.
    void copyPosition(int from, int to);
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
    struct Position;
    Position position(int v) const;
    void store(const Position& p, int v);
    void move(Position& p, const EngineRates& rates, int v, int32_t marker, int n);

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

// One voice's position, held in locals while a block runs.
struct StepClock::Position {
    uint64_t fixedPhase;
    int32_t step;
    int32_t running;
    int32_t stepAtSample;
    float phaseAtSample;
};

inline StepClock::Position StepClock::position(int v) const {
    return {fixedPhase[v], step[v], running[v], stepAtSample[v], phaseAtSample[v]};
}

inline void StepClock::store(const Position& p, int v) {
    fixedPhase[v] = p.fixedPhase;
    step[v] = p.step;
    running[v] = p.running;
    stepAtSample[v] = p.stepAtSample;
    phaseAtSample[v] = p.phaseAtSample;
}

inline void StepClock::move(Position& p, const EngineRates& rates, int v, int32_t marker, int n) {
    if (marker & 4) {
        p.running = 1;
        if (retrigger) {
            p.fixedPhase = 0;
            p.step = loop ? 0 : firstStep;
            stepChanged = 1;
        } else if (mode == 2) {
            store(p, v);
            place(rates, v, n);
            p = position(v);
        }
    }
    if (!p.running)
        return;
    // A phase that reached 1 on the previous sample begins the next step on this one, so that a
    // step of N samples covers exactly N samples and its successor starts on the grid.
    if (p.fixedPhase >= kOne) {
        p.fixedPhase -= kOne;
        stepChanged = 1;
        if (p.step + 1 <= lastStep) {
            p.step += 1;
        } else if (retrigger && !loop) {
            // A one-shot run is over: the voice stands at its last position until the next restart.
            p.running = 0;
            p.fixedPhase += kOne;
            return;
        } else {
            p.step = firstStep;
        }
    }
    p.stepAtSample = p.step;
    p.phaseAtSample = static_cast<float>(static_cast<double>(p.fixedPhase) * kInverseOne);
    p.fixedPhase += (p.step & 1) ? fixedIncrementOdd : fixedIncrementEven;
}

inline bool StepClock::samePosition(int a, int b) const {
    return fixedPhase[a] == fixedPhase[b] && step[a] == step[b] && running[a] == running[b] &&
           stepAtSample[a] == stepAtSample[b] && std::bit_cast<uint32_t>(phaseAtSample[a]) == std::bit_cast<uint32_t>(phaseAtSample[b]);
}

inline void StepClock::copyPosition(int from, int to) { store(position(from), to); }

inline void StepClock::advance(const EngineRates& rates, int v, int32_t marker, int n) {
    Position p = position(v);
    move(p, rates, v, marker, n);
    store(p, v);
}

template <class Emit, class Stretch>
void StepClock::run(const EngineRates& rates, int v, const int32_t* markers, int frames, Emit&& emit,
                    Stretch&& stretch) {
    Position p = position(v);
    int i = 0;
    while (i < frames) {
        const int32_t marker = markers ? markers[i] : 0;
        if (!p.running && !(marker & 4)) {
            // A clock that stands stays where it is until the next restart.
            int end = i + 1;
            if (markers == nullptr)
                end = frames;
            else
                while (end < frames && !(markers[end] & 4))
                    ++end;
            emit(i, end, p.stepAtSample, p.phaseAtSample);
            i = end;
            continue;
        }
        if ((marker & 4) || !p.running || p.fixedPhase >= kOne) {
            move(p, rates, v, marker, i);
            emit(i, i + 1, p.stepAtSample, p.phaseAtSample);
            ++i;
            continue;
        }
        // A stretch inside one step with no restart: the phase only moves on, as move() would
        // move it sample by sample.
        const uint64_t increment = (p.step & 1) ? fixedIncrementOdd : fixedIncrementEven;
        int end = frames;
        if (increment != 0) {
            const uint64_t inStep = (kOne - 1 - p.fixedPhase) / increment + 1;   // samples before the phase reaches 1
            if (inStep < static_cast<uint64_t>(frames - i))
                end = i + static_cast<int>(inStep);
        }
        if (markers)
            for (int k = i + 1; k < end; ++k)
                if (markers[k] & 4) {
                    end = k;
                    break;
                }
        stretch(i, end, p.step, p.fixedPhase, increment);
        const uint64_t last = p.fixedPhase + static_cast<uint64_t>(end - 1 - i) * increment;
        p.phaseAtSample = static_cast<float>(static_cast<double>(last) * kInverseOne);
        p.fixedPhase = last + increment;
        p.stepAtSample = p.step;
        i = end;
    }
    store(p, v);
}
