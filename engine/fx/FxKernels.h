#pragma once
// Per-sample loops of the output stage that the compiler cannot vectorise by itself (table
// reads at computed positions), written for SIMD lanes and compiled once per instruction set;
// the one picked at run time (SSE2 .. AVX-512) gives the same samples as the scalar form, bit
// for bit: the same operations in the same order, no fused products.
namespace fxkernels {

// [audio thread] The master stage, in place: x = softClip(0.2 volume[i] x x + 0.5) x outputGain
// for both channels (softClip as in EqualizerTables.h).
void softClipStage(int n, const float* volume, float outputGain, float* left, float* right);

}  // namespace fxkernels
