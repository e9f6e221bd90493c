#include "engine/fx/shaper/ShaperComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/BlockKernels.h"
#include "engine/fx/Oversampling.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/shaper/ShaperCurves.h"

namespace {

// Table shaping: gain = drive curve x A + C, then the curve at y x gain + 0.5 (wrapped for the
// folding curves), scaled by B / (1 + drive).
struct TableShape {
    float A, B;
    bool wrap;
    float C;
};
// clang-format off
const TableShape kTableShapes[14] = {
    {60,       0.4f,  false, 1},        // 0 soft
    {150,      0.4f,  false, 1},        // 1 warm
    {150,      0.4f,  false, 1},        // 2 hard
    {500,      0.42f, false, 1},        // 3 clip
    {200,      0.4f,  false, 1},        // 4 tube1
    {60,       0.4f,  false, 1},        // 5 tube2
    {0,        0,     false, 0},        // 6 tube3: its own formula
    {62.38f,   0.4f,  true,  0.74f},    // 7 fbtri
    {79.6178f, 0.4f,  true,  0.1592f},  // 8 fbsin
    {0,        0,     false, 0},        // 9 flt+dcm: no shaping
    {0,        0,     false, 0},        // 10 dcm: no shaping
    {79.6178f, 0.4f,  true,  0.1592f},  // 11
    {79.6178f, 0.4f,  true,  0.1592f},  // 12
    {10.6178f, 0.4f,  true,  0.1592f},  // 13
};
// clang-format on

// Anti-imaging low-pass and the droop-correcting peak, designed at the base rate: the former
// lies at 11025 Hz once it runs at eight times the rate.
constexpr double kAntiImagingHz = 1378.125, kAntiImagingQ = 1.0259687;
constexpr double kPeakHz = 20200.0, kPeakQ = 0.26072958, kPeakDb = 5.7690525;

}  // namespace

ShaperComponent::ShaperComponent() {
    for (float** b : {&yLeft, &yRight, &scratchLeft, &scratchRight, &residualLeft,
                      &residualRight, &driveCurve, &levels, &hold, &driveUp, &bitUp, &srUp, &coefficients, &lowCutCoefficients})
        component.registerBlockBuffer(b);
    // The curves are built here, off the audio thread.
    shaper::transferCurve(kSoft);
}

void ShaperComponent::bandLimit(int n, float rate, const float* inL, const float* inR, float* outL, float* outR,
                                const Blocks& b) {
    // The kernels hold their coefficients where they stay stable at rates below 44.1 kHz.
    const int32_t r = static_cast<int32_t>(rate);
    StateVariableFilter::lowPassThenHighPass(highCut, lowCut, n, r, inL, inR, outL, outR, coefficients, b.hicut, 1.2f,
                                             lowCutCoefficients, b.lowcut, 2.0f);
}

void ShaperComponent::heldLookup(int n, int F, const float* in, const float* table, float* temp, float* out) {
    // A held value reads the same point of the table each time: read once per base-rate frame,
    // then held.
    float* at = F == 1 ? out : temp;
    for (int i = 0; i < n; ++i) at[i] = in[i];
    lookupTable(at, table, 32, n);
    if (F > 1) holdUpsample(n, F, at, out);
}

void ShaperComponent::shape(int N, int mode, float* yl, float* yr, const float* drive) {
    float* side[2] = {yl, yr};
    if (mode == kTube3) {
        // The clip line and the tube's negative half, summed (see fxkernels::tubeShape).
        const shaper::Curve clip = shaper::clipCurve(), negative = shaper::tube3NegativeCurve();
        for (float* y : side)
            fxkernels::tubeShape(N, driveCurve, drive, {clip.points, clip.size}, {negative.points, negative.size}, y);
        return;
    }
    if (mode == kMode14) {
        for (float* y : side)
            for (int i = 0; i < N; ++i) {
                const float g = 60.0f * driveCurve[i] + 1.0f;
                y[i] = std::clamp(g * y[i], -1.0f, 1.0f) * std::max(1.0f / g, 0.5f);
            }
        return;
    }
    const shaper::Curve curve = shaper::transferCurve(mode);
    if (curve.size == 0) return;  // an index beyond the list: no shaping
    const TableShape& t = kTableShapes[mode];
    for (float* y : side) {
        const bool silent = isSilent(y, N);
        if (silent) {
            std::memset(y, 0, sizeof(float) * static_cast<size_t>(N));
            continue;
        }
        for (int i = 0; i < N; ++i) y[i] = y[i] * (driveCurve[i] * t.A + t.C) + 0.5f;
        if (t.wrap) wrapPhase(y, N);
        lookupTable(y, curve.points, curve.size, N);
        for (int i = 0; i < N; ++i) y[i] = y[i] * t.B / (1.0f + drive[i]);
    }
}

void ShaperComponent::decimate(int N, int F, float rate, float* yl, float* yr, const float* bit, const float* sr) {
    heldLookup(N / F, F, bit, shaper::kBitLevels, bitUp, levels);
    heldLookup(N / F, F, sr, shaper::kSampleHold, srUp, hold);
    // The hold is a duration: written in frames at 44.1 kHz, it grows with the rate so that the
    // reduced sample rate stays the same in Hz at every rate.
    const float scale = (rate / 44100.0f) * 220.0f * static_cast<float>(F);
    int32_t counter = decimator.counter;
    float heldL = decimator.heldLeft, heldR = decimator.heldRight;
    // Every sample quantised first (halving after rounding at twice the resolution; the product
    // is bounded so that an overdriven input cannot overflow the integer), in lanes; the hold
    // then keeps the samples it picks.
    fxkernels::quantise(N, levels, yl);
    fxkernels::quantise(N, levels, yr);
    for (int i = 0; i < N; ++i) {
        const float frames = hold[i] * scale + 1.0f;
        if (++counter >= static_cast<int32_t>(frames)) {
            counter = 0;
            heldL = yl[i];
            heldR = yr[i];
        }
        yl[i] = heldL;
        yr[i] = heldR;
    }
    decimator.counter = counter;
    decimator.heldLeft = heldL;
    decimator.heldRight = heldR;
}

void ShaperComponent::runBiquad(float rate, int N, float* yl, float* yr, bool antiImage) {
    if (antiImage) {
        antiImaging.processStereo(N, rate, Biquad::LowPass, kAntiImagingHz, kAntiImagingQ, 0.0, false, yl, yr);
    } else {
        // Held below the Nyquist frequency, where the design stays a peak at low rates.
        const double hz = std::min(kPeakHz, 0.45 * double(rate));
        peaking.processStereo(N, rate, Biquad::PeakingEq, hz, kPeakQ, kPeakDb, false, yl, yr);
    }
}

void ShaperComponent::antiImageHeld(float rate, int n, const float* inL, const float* inR, const float* dryL,
                                    const float* dryR, const float* drive, float* outL, float* outR, float* residualL,
                                    float* residualR) {
    // What holdUpsamplePair, runBiquad (Biquad::runCascade of the one section: the same
    // double-precision steps, both channels side by side) and the residual's subtraction give,
    // in one loop: the filter's recurrence is a chain of dependent steps, and the holds and the
    // subtraction fill its waits instead of taking passes of their own.
    antiImaging.design(rate, Biquad::LowPass, float(kAntiImagingHz), float(kAntiImagingQ), 0.0f, 0);
    typedef double Pair __attribute__((vector_size(16)));
    typedef float FloatPair __attribute__((vector_size(8)));
    const Biquad& b = antiImaging;
    const Pair c0 = {b.c0, b.c0}, c1 = {b.c1, b.c1}, c2 = {b.c2, b.c2}, c3 = {b.c3, b.c3}, c4 = {b.c4, b.c4};
    Pair x1 = {b.left[0], b.right[0]}, x2 = {b.left[1], b.right[1]};
    Pair y1 = {b.left[2], b.right[2]}, y2 = {b.left[3], b.right[3]};
    constexpr int F = kOversampling;
    for (int i = 0; i < n; ++i) {
        const Pair x = __builtin_convertvector((FloatPair{inL[i], inR[i]}), Pair);
        const float d = drive[i];
        for (int j = 0; j < F; ++j) {
            const Pair y = c0 * x + c1 * x1 + c2 * x2 - c3 * y1 - c4 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            const FloatPair out = __builtin_convertvector(y, FloatPair);
            outL[i * F + j] = out[0];
            outR[i * F + j] = out[1];
            driveUp[i * F + j] = d;
            if (residualL != nullptr) {
                residualL[i * F + j] = dryL[i] - out[0];
                residualR[i * F + j] = dryR[i] - out[1];
            }
        }
    }
    antiImaging.left[0] = x1[0], antiImaging.left[1] = x2[0], antiImaging.left[2] = y1[0], antiImaging.left[3] = y2[0];
    antiImaging.right[0] = x1[1], antiImaging.right[1] = x2[1], antiImaging.right[2] = y1[1],
    antiImaging.right[3] = y2[1];
}

void ShaperComponent::decimateOversampled(int n, float rate, float*& yl, float*& yr, const Blocks& b) {
    const int F = kOversampling, N = n * F;
    holdUpsamplePair(n, F, yl, yr, scratchLeft, scratchRight);
    yl = scratchLeft;
    yr = scratchRight;
    runBiquad(rate, N, yl, yr, true);
    decimate(N, F, rate, yl, yr, b.bit, b.sampleRate);
    sumDownsampleInPlace(n, F, yl, yr);
    for (int i = 0; i < n; ++i) {
        yl[i] *= 0.125f;
        yr[i] *= 0.125f;
    }
    runBiquad(rate, n, yl, yr, false);
}

void ShaperComponent::process(int n, float rate, int mode, int band, int hq, float* left, float* right,
                              const Blocks& b) {
    component.frameCount = n;
    if (yLeft == nullptr || n <= 0) return;  // not prepared
    if (mode < 0) mode = 0;
    float* yl = yLeft;
    float* yr = yRight;

    if (mode == kFilterDecimate || mode == kDecimate) {
        if (mode == kFilterDecimate && band) {
            bandLimit(n, rate, left, right, yl, yr, b);
        } else {
            std::memcpy(yl, left, sizeof(float) * static_cast<size_t>(n));
            std::memcpy(yr, right, sizeof(float) * static_cast<size_t>(n));
        }
        if (hq)
            decimateOversampled(n, rate, yl, yr, b);
        else
            decimate(n, 1, rate, yl, yr, b.bit, b.sampleRate);
        if (mode == kFilterDecimate && !band) bandLimit(n, rate, yl, yr, yl, yr, b);
    } else {
        const int F = hq ? kOversampling : 1, N = n * F;
        const float* drive = b.drive;
        heldLookup(n, F, b.drive, shaper::kDriveCurve, levels, driveCurve);
        bandLimit(n, rate, left, right, yl, yr, b);
        if (hq) {
            antiImageHeld(rate, n, yLeft, yRight, left, right, b.drive, scratchLeft, scratchRight,
                          band ? nullptr : residualLeft, band ? nullptr : residualRight);
            yl = scratchLeft;
            yr = scratchRight;
            drive = driveUp;
        } else if (!band) {
            for (int i = 0; i < n; ++i) {
                residualLeft[i] = left[i] - yl[i];
                residualRight[i] = right[i] - yr[i];
            }
        }
        shape(N, mode, yl, yr, drive);
        if (!band) {
            for (int i = 0; i < N; ++i) {
                const float g = 1.0f + 2.0f * driveCurve[i];
                yl[i] += residualLeft[i] * g;
                yr[i] += residualRight[i] * g;
            }
        }
        decimate(N, F, rate, yl, yr, b.bit, b.sampleRate);
        if (hq) {
            sumDownsampleInPlace(n, F, yl, yr);
            for (int i = 0; i < n; ++i) {
                yl[i] *= 0.125f;
                yr[i] *= 0.125f;
            }
            if (band) runBiquad(rate, n, yl, yr, false);
        }
    }
    for (int i = 0; i < n; ++i) {
        const float w = b.wet[i];
        left[i] = left[i] * (1.0f - w) + yl[i] * w;
        right[i] = right[i] * (1.0f - w) + yr[i] * w;
    }
}
