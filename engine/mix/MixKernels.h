#pragma once
// The voice mixer's usual pass in SIMD lanes, one lane a sample: four inputs, each scaled by its
// level block and four gains, summed onto the two buses' left and right channels. Each lane does
// the scalar pass's arithmetic in the same order, unfused, so every instruction set (picked at
// run time) gives the same values bit for bit.

namespace mixkernels {

struct FourInputs {
    const float* left[4];
    const float* right[4];
    const float* level[4];
    float gain[4][4];   // per input: bus 1 left, right, bus 2 left, right
    float* out[4];      // bus 1 left, right, bus 2 left, right; none overlaps an input
    int samples = 0;    // exactly these are written
};

// [audio thread] out[c][i] = (((0 + x0 g0[c]) + x1 g1[c]) + x2 g2[c]) + x3 g3[c], where xk is
// input k's channel times its level (left for c = 0, 2; right for c = 1, 3).
void mixFour(const FourInputs& m);

}  // namespace mixkernels
