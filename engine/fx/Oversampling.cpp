#include "engine/fx/Oversampling.h"

#include <cmath>

void holdUpsample(int n, int F, const float* in, float* out) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < F; ++j) out[i * F + j] = in[i];
}

void holdUpsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB) {
    holdUpsample(n, F, inA, outA);
    holdUpsample(n, F, inB, outB);
}

static void sumDown(int n, int F, const float* in, float* out) {
    // Ascending order keeps an in-place run safe: out[i] is written after in[i x F ..] is read,
    // and i x F >= i.
    for (int i = 0; i < n; ++i) {
        float s = 0.0f;
        for (int j = 0; j < F; ++j) s += in[i * F + j];
        out[i] = s;
    }
}

void sumDownsamplePair(int n, int F, const float* inA, const float* inB, float* outA, float* outB) {
    sumDown(n, F, inA, outA);
    sumDown(n, F, inB, outB);
}

void sumDownsampleInPlace(int n, int F, float* a, float* b) {
    if (F == 1) return;
    sumDown(n, F, a, a);
    sumDown(n, F, b, b);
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
