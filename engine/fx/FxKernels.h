#pragma once
// Per-sample loops of the output stage that the compiler cannot vectorise by itself (table
// reads at computed positions), written for SIMD lanes and compiled once per instruction set;
// the one picked at run time (SSE2 .. AVX-512) gives the same samples as the scalar form, bit
// for bit: the same operations in the same order, no fused products.
namespace fxkernels {

// [audio thread] The master stage, in place: x = softClip(0.2 volume[i] x x + 0.5) x outputGain
// for both channels (softClip as in EqualizerTables.h).
void softClipStage(int n, const float* volume, float outputGain, float* left, float* right);

// A transfer curve of the shaper as the kernel reads it: `size` >= 2 points over 0..1.
struct CurvePoints {
    const float* points;
    int size;
};

// [audio thread] The shaper's tube curve over y[0 .. n), in place: with g = 180 driveCurve[i] + 1,
// y = (clip(clamp(y, 0, 10) g + 0.5) + negative(clamp(y, -10, 0) g 0.25 + 1)) 0.42 / (1 + drive[i]),
// each curve read at its argument held to 0..1 (NaN as 0) with linear interpolation.
void tubeShape(int n, const float* driveCurve, const float* drive, CurvePoints clip, CurvePoints negative,
               float* y);

// [audio thread] out[i] = readWrappedTable(table, size, x[i] scale) after (BlockKernels.h),
// size >= 2, for i in 0 .. n - 1; x[i] scale (size - 1) within the int range.
void readWrapped(int n, const float* table, int size, const float* x, float scale, float after, float* out);

// [audio thread] The chorus's delay positions (fractions of a voice's longest delay):
// out[i] = clamp(raisedCosine(phase[i]) depth[i] + delay[i] + 0.01, 0.01, 1) for i in 0 .. n - 1,
// the raised cosine read as fx::raisedCosine reads it.
void chorusPositions(int n, const float* phase, const float* depth, const float* delay, float* out);

// [audio thread] The shaper's bit reduction, in place: y[i] = float(double(int64(clamp(2 q y[i] + 0.5,
// -1e15, 1e15)) >> 1) / q) with q = levels[i], worked out in double precision (a NaN stays NaN).
void quantise(int n, const float* levels, float* y);

}  // namespace fxkernels
