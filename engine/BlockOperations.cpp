/*
 * Plain scalar loops that fill, combine, clamp and look up float samples in place, plus a test for
 * silence. They share no state and can be called in any order. Filling and the silence test stay
 * within n samples, while the others round n up to a multiple of four and so also process up to
 * three samples of padding.
 */
#include "engine/BlockOperations.h"

#include <cmath>

void fillBlock(float* buffer, float value, int n) {
    for (int i = 0; i < n; ++i)
        buffer[i] = value;
}

void addBlock(float* dst, const float* src, int n) {
    const int m = roundUpToFour(n);
    for (int i = 0; i < m; ++i)
        dst[i] += src[i];
}

void multiplyBlock(float* dst, const float* src, int n) {
    const int m = roundUpToFour(n);
    for (int i = 0; i < m; ++i)
        dst[i] *= src[i];
}

void multiplyAddBlock(float* dst, const float* src, float gain, int n) {
    const int m = roundUpToFour(n);
    for (int i = 0; i < m; ++i)
        dst[i] += src[i] * gain;
}

void applyDepth(float* dst, const float* src, float depth, int n) {
    const int m = roundUpToFour(n);
    const float rest = 1.0f - depth;
    for (int i = 0; i < m; ++i)
        dst[i] *= src[i] * depth + rest;
}

void clampUnit(float* buffer, int n) {
    const int m = roundUpToFour(n);
    for (int i = 0; i < m; ++i) {
        const float x = buffer[i];
        // Written so that NaN fails both comparisons and lands on 0.
        buffer[i] = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    }
}

void lookupTable(float* buffer, const float* table, int size, int n) {
    const int m = roundUpToFour(n);
    const float scale = static_cast<float>(size - 1);
    for (int i = 0; i < m; ++i) {
        const float v = buffer[i];
        // The clamp has to come before the cast below, since converting NaN or an out-of-range
        // float to int is undefined.
        const float x = (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * scale;
        int j = static_cast<int>(x);
        if (j >= size - 1) {
            buffer[i] = table[size - 1];
            continue;
        }
        // Position 2.25 gives j = 2 and f = 0.25, so table[2] weighs 0.75 and table[3] 0.25.
        const float f = x - static_cast<float>(j);
        buffer[i] = table[j] * (1.0f - f) + table[j + 1] * f;
    }
}

bool isSilent(const float* buffer, int n) {
    float sum = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        sum += std::fabs(buffer[i]) + std::fabs(buffer[i + 1]) + std::fabs(buffer[i + 2]) +
               std::fabs(buffer[i + 3]);
        if (sum > 0.01f)
            return false;
    }
    for (; i < n; ++i)
        sum += std::fabs(buffer[i]);
    return sum <= 0.01f;
}
