#pragma once
// The step modulator's signal over a stretch of samples inside one step, in SIMD lanes, one lane
// a sample: the clock's phase only moves on there, so every sample's phase is known up front.
// Each lane does StepShape::read's arithmetic in the same order, unfused, so every instruction set
// (picked at run time) gives the same values as the per-sample loop, bit for bit.
#include <cstdint>

namespace stepkernels {

// [audio thread] out[k] = the 64-point table read at the phase (phase + k increment) for k in
// 0 .. count - 1, the phase in the clock's 16.48 fixed point (below 1 throughout) and rounded to
// float first; smooth: linear interpolation between the points, else the point below.
void readStretch(const float* table, bool smooth, uint64_t phase, uint64_t increment, int count, float* out);

}  // namespace stepkernels
