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
};

namespace shaper {
// Hamming-windowed sinc low-pass, cutoff 0.0625 of the rate it runs at.
void designFir(float (&h)[ShaperState::kTaps]);
}

// [audio thread] One block of both channels; a mode outside 0-1 gives silence.
void processShaper(ShaperState& state, const FilterKernelIO& io);
// [audio thread] The block of mode 0-1 up to the tone filter, for the tone filters of many voices
// in lanes: outLeft and outRight get the signal the tone filter takes, calcCut2 and calcCut its
// coefficients a and b per frame, the first frame's alone when this returns true (the cutoff held
// still). The tone filter's state is lowLeft, bandLeft, lowRight, bandRight.
bool shaperDrive(ShaperState& state, const FilterKernelIO& io);
