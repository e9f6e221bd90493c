#include "engine/fx/Oversampling.h"

#include <cmath>
#include <initializer_list>

namespace {

// The factors in use (2 for the FM oscillators, 8 for the shaper) get loops with a constant
// factor, which the compiler turns into shuffles; any other factor takes the general loop.
template <int F>
void hold(int n, const float* __restrict in, float* __restrict out) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < F; ++j) out[i * F + j] = in[i];
}

void holdAny(int n, int F, const float* __restrict in, float* __restrict out) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < F; ++j) out[i * F + j] = in[i];
}

// Sums from 0 in ascending order, as a running sum would.
template <int F>
void sum(int n, const float* __restrict in, float* __restrict out) {
    for (int i = 0; i < n; ++i) {
        float s = 0.0f;
        for (int j = 0; j < F; ++j) s += in[i * F + j];
        out[i] = s;
    }
}

void sumAny(int n, int F, const float* __restrict in, float* __restrict out) {
    for (int i = 0; i < n; ++i) {
        float s = 0.0f;
        for (int j = 0; j < F; ++j) s += in[i * F + j];
        out[i] = s;
    }
}

void sumDown(int n, int F, const float* in, float* out) {
    if (F == 2) return sum<2>(n, in, out);
    if (F == 8) return sum<8>(n, in, out);
    sumAny(n, F, in, out);
}

}  // namespace

void holdUpsample(int n, int F, const float* in, float* out) {
    if (F == 2) return hold<2>(n, in, out);
    if (F == 8) return hold<8>(n, in, out);
    holdAny(n, F, in, out);
}

void holdUpsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB) {
    holdUpsample(n, F, inA, outA);
    holdUpsample(n, F, inB, outB);
}

void sumDownsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB) {
    sumDown(n, F, inA, outA);
    sumDown(n, F, inB, outB);
}

void sumDownsampleInPlace(int n, int F, float* a, float* b) {
    if (F == 1) return;
    // In place a chunk at a time: each chunk's sums go to a side buffer first, and land on
    // values that chunk or an earlier one has already read (i < i x F).
    constexpr int kChunk = 64;
    float sums[kChunk];
    for (float* x : {a, b})
        for (int i = 0; i < n; i += kChunk) {
            const int m = n - i < kChunk ? n - i : kChunk;
            sumDown(m, F, x + i * F, sums);
            for (int k = 0; k < m; ++k) x[i + k] = sums[k];
        }
}

void wrapPhase(float* x, int n) {
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        if (v >= 1.0f) {
            x[i] = v - std::trunc(v);
        } else if (v < 0.0f) {
            const float a = -v;
            const float w = 1.0f - (a - std::trunc(a));
            x[i] = w < 1.0f ? w : 0.0f;  // a whole negative number wraps to 0, not to 1
        }
    }
}
