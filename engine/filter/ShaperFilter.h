#pragma once
// Filter type 6 of the voice filter, Shaper (Saturate, Foldback): a drive stage. The input,
// amplified by the resonance control, is band-limited by a 16-tap FIR at four times the frame
// rate, shaped by a soft clipper or a sine folder, and toned by a one-pole band-pass whose lower
// half sweeps a low-pass and whose upper half sweeps a high-pass.
#include <cstdint>

#include "engine/filter/FilterKernel.h"

struct ShaperState {
    static constexpr int kTaps = 16;
    // [main thread] Designs the FIR; lines and tone filter start at zero.
    ShaperState();

    float h[kTaps];  // FIR coefficients, never changed after construction
    int32_t position = 0;  // 0-15, shared by both lines
    float lineLeft[kTaps] = {};
    float lineRight[kTaps] = {};
    float bandLeft = 0, bandRight = 0, lowLeft = 0, lowRight = 0;  // tone filter

    // What the lines and the tone filter hold through silence: taken at the frame the voice's
    // sound ended, resumed by its next note. The voice goes on being rendered to the end of that
    // block and from the start of the next note's, and what those silent frames would leave
    // depends on where the host's blocks fall. Before the first note: the state at construction.
    struct Memory {
        int32_t position = 0;
        float lineLeft[kTaps] = {};
        float lineRight[kTaps] = {};
        float bandLeft = 0, bandRight = 0, lowLeft = 0, lowRight = 0;
    } kept;
    bool silent = true;  // the voice's sound ended (or never began) and no note has resumed it
};

namespace shaper {
// Hamming-windowed sinc low-pass, cutoff 0.0625 of the rate it runs at.
void designFir(float (&h)[ShaperState::kTaps]);
}

// [audio thread] One block of both channels; a mode outside 0-1 gives silence. The state is kept
// after io.silentAt and resumed at a note start from silence (the kernels' retrigger rule).
void processShaper(ShaperState& state, const FilterKernelIO& io);
// [audio thread] Whether this block keeps or resumes the state (the voice's sound ends in it, or
// a note starts in it from silence): processShaper must then run it, not the lanes.
bool shaperRunsAlone(const ShaperState& state, const FilterKernelIO& io);
// [audio thread] The block of mode 0-1 up to the tone filter, for the tone filters of many voices
// in lanes, where shaperRunsAlone is false: outLeft and outRight get the signal the tone filter
// takes, calcCut2 and calcCut its coefficients a and b per frame, the first frame's alone when
// this returns true (the cutoff held still). The tone filter's state is lowLeft, bandLeft,
// lowRight, bandRight.
bool shaperDrive(ShaperState& state, const FilterKernelIO& io);
