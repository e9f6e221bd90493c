#pragma once
// Filter type 4 of the voice filter, Scorpio (RedLP2, RedLP4, BlackLP2, BlackLP4, BlackHP4,
// BlackBP4): cascaded one-pole sections with resonance feedback, run four times per frame on the
// held input. The Red modes saturate their feedback and shape their output; the Black modes
// limit their feedback from below only.
#include <cstdint>

#include "engine/filter/FilterKernel.h"
#include "engine/filter/FilterTables.h"

struct ScorpioChannel {
    int32_t mode = 0;  // mode of the last frame; a new mode starts the sections from zero
    float s[8] = {};   // s1 .. s8
    void clear() {
        for (float& v : s) v = 0.0f;
    }
};

struct ScorpioState {
    ScorpioChannel channels[2];  // left, right
};

// [audio thread] For the lane kernel: starts the channels afresh on a new mode and writes the
// block's per-frame coefficients into io's work rows (calcCut2 = one-pole coefficient,
// calcCut = feedback, calcRes = BlackBP4's first feedback, calcRes2 = Red input level).
// True when the controls hold still, so that only the first frame is written.
bool scorpioCoefficients(ScorpioState& state, const FilterKernelIO& io);

// [audio thread] One block of both channels, frame by frame; a mode outside 0-5 gives silence.
void processScorpio(ScorpioState& state, const FilterKernelIO& io);
