#pragma once
// The voice mixer's usual pass and the voice sum in SIMD lanes, one lane a sample. Each lane does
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

// [audio thread] One voice onto the output pair: out += (in x envelope) x (gain x amount +
// (1 - amount)), the last factor left out when gain is null; exactly n samples.
void addVoice(float* outLeft, float* outRight, const float* left, const float* right, const float* envelope,
              const float* gain, float amount, int n);

}  // namespace mixkernels
