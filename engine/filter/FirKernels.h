#pragma once
// The shaper filter's band-limiting FIR in SIMD lanes, one lane an output sub-sample: nothing
// feeds back into the FIR, so a vector of sub-samples runs at once. Each lane sums its products
// from tap 0 upwards, unfused, as the per-sample loop would, so every instruction set (picked at
// run time) gives the same values, bit for bit.

namespace firkernels {

// [audio thread] out[t] = ((0 + h[0] u[t]) + h[1] u[t - 1]) + ... + h[taps - 1] u[t - taps + 1]
// for t in 0 .. count - 1; u[-taps + 1] .. u[-1] are the earlier inputs.
void fir(const float* h, int taps, const float* u, int count, float* out);

}  // namespace firkernels
