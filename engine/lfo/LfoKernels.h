#pragma once

// The LFO forms that depend on the phase alone (sine, triangle, square, the wavetable forms and the
// silent fallback), evaluated over a stretch of precomputed phases in SIMD lanes. Each lane does
// what the per-sample formula does, operation for operation (no fused products), so the output is
// the same to the last bit on every instruction set; the one in use is picked at run time.

namespace lfokernels {

// kWaveOne: a wavetable form whose blend sits on one of its waves (0 or 1): that wave alone,
// read from waveA. The other's share is then 0 x a finite table value, a signed zero that
// adding 1 wipes out, so the result is kWave's to the last bit at half the table reads.
enum class Form { kSine, kTriangle, kSquare, kWave, kHalf, kWaveOne };

struct ShapeBlock {
    Form form = Form::kHalf;
    int count = 0;                  // samples
    const double* phases = nullptr; // cycle positions, 0 <= x < 1
    const float* morph = nullptr;   // per sample: sine, triangle, square
    const float* waveA = nullptr;   // wavetable forms: 4096 points and the first again ...
    const float* waveB = nullptr;
    float blend = 0.0f;             // ... blended (1 - blend) A + blend B
    const float* sym = nullptr;     // per sample
    float amplitude = 0.0f;
    const float* gains = nullptr;   // fade-in gain per sample, or null
    float* out = nullptr;           // ((shape + sym - 1) x amplitude) x gain
};

// [audio thread]
void renderShape(const ShapeBlock& b);
// [audio thread] xs[m] = x + m x inc for m in 0 .. count - 1 (product and sum rounded apart).
void fillRamp(double* xs, int count, double x, double inc);

}  // namespace lfokernels
