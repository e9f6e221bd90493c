#pragma once
// Per-frame loops of the voice filters in SIMD lanes, one lane a frame (or sub-sample), where
// nothing feeds back from one frame to the next: the shaper filter's band-limiting FIR and
// the ladders' and Scorpio's coefficients. Each lane does the scalar code's arithmetic in the same order, unfused,
// so every instruction set (picked at run time) gives the same values, bit for bit.

namespace filterrowkernels {

// [audio thread] out[t] = ((0 + h[0] u[t]) + h[1] u[t - 1]) + ... + h[taps - 1] u[t - taps + 1]
// for t in 0 .. count - 1; u[-taps + 1] .. u[-1] are the earlier inputs.
void fir(const float* h, int taps, const float* u, int count, float* out);

// [audio thread] The shaper filter's fold-back of each x[0 .. count - 1] in place: sin(3.846 x)
// above 0, bit for bit as std::sin(float) of the C library gives it, x held at -1 below.
void foldback(float* x, int count);

// [audio thread] Scorpio's coefficients in mode 0-5 (another mode: feedback 0) at frames
// 0 .. n - 1 of the cutoff and resonance rows, written to the rows g (one-pole coefficient),
// k (feedback), k2 (BlackBP4's first feedback, else 0) and level (Red input level).
void scorpioCoefficients(int mode, int n, const float* cutoff, const float* resonance, float rateScale, float* g,
                         float* k, float* k2, float* level);

// A ladder type's (and mode's) shape of its coefficients: the resonance's 32-point scale table and
// extra factor, and the output gain: with a 32-point level curve
// ((level(c levelScale) q + 1) - q)(1 - 0.75 q), else 1 - gainSlope q.
struct LadderShape {
    const float* resonanceScale;
    float resonanceFactor;
    const float* level;  // or null
    float levelScale;
    float gainSlope;
};

// [audio thread] The ladders' coefficients at frames 0 .. n - 1 (see LadderFilter.cpp): p from
// the cutoff table (scaled for rates other than 44100 Hz, held at 1), k = 2 p - 1, the
// resonance r and the output gain, written to the rows p, k (skipped when null), r and gain.
void ladderCoefficients(int n, const float* cutoff, const float* resonance, int sampleRate, const LadderShape& shape,
                        float* p, float* k, float* r, float* gain);

// [audio thread] Whether frames 1 .. n - 1 of both rows equal their frame 0.
bool steadyRows(int n, const float* a, const float* b);

}  // namespace filterrowkernels
