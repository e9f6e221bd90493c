#pragma once
// Block operations of the oversampled effect paths. F is the factor (>= 1), n the frame count
// at the low rate. Inputs and outputs never overlap, except in the in-place form.
// [audio thread] None allocates.

// out[i x F + j] = in[i] for j = 0 .. F - 1.
void holdUpsample(int n, int F, const float* in, float* out);
void holdUpsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB);
// outA[i] = sum of inA[i x F .. i x F + F - 1], likewise B; callers scale the sums.
void sumDownsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB);
// The same, writing the sums over the first n values of the inputs.
void sumDownsampleInPlace(int n, int F, float* a, float* b);
// Wraps each value into [0, 1): x >= 1 becomes x - trunc(x), x < 0 becomes 1 - frac(|x|).
void wrapPhase(float* x, int n);
