#pragma once

// Block operations on float buffers carved from the engine's arena. Every buffer is 16-byte aligned
// and padded, so all operations except fillBlock and crossfadeBlock work on n rounded up to a
// multiple of four.
// [audio thread] All of them; none allocates.

void fillBlock(float* buffer, float value, int n);
void addBlock(float* dst, const float* src, int n);
void multiplyBlock(float* dst, const float* src, int n);
void multiplyAddBlock(float* dst, const float* src, float gain, int n);
// dst = dst x (1 - amount) + other x amount, per sample; exactly n samples (no padding needed)
void crossfadeBlock(float* dst, const float* other, const float* amount, int n);
// dst *= src x depth + (1 - depth)
void applyDepth(float* dst, const float* src, float depth, int n);
// Clamps to [0, 1]; NaN becomes 0.
void clampUnit(float* buffer, int n);
// Replaces each value x (clamped to [0, 1], NaN as 0) by the table read at x * (size - 1),
// linearly interpolated; never reads past table[size - 1].
void lookupTable(float* buffer, const float* table, int size, int n);
// True when the absolute values of the n samples sum to at most 0.01.
bool isSilent(const float* buffer, int n);

// Reads a table of `size` points at position x * (size - 1), the entry after the last being
// entry 0 (the form the effects use for their wrap-around tables). Inline: the effects and
// modulators read their curves on every sample.
inline float readWrappedTable(const float* table, int size, float x) {
    const float pos = x * static_cast<float>(size - 1);
    const int j = static_cast<int>(pos);
    if (j < 0)
        return table[0];
    if (j >= size - 1)
        return table[size - 1] + (table[0] - table[size - 1]) * (pos - static_cast<float>(size - 1));
    const float f = pos - static_cast<float>(j);
    return table[j] + (table[j + 1] - table[j]) * f;
}
// Reads a 32-point curve at x * 31 with linear interpolation (x in 0..1); the entry after the
// last one is entry 0, which only matters at x = 1 where its weight is 0.
inline float readCurve32(const float* curve, float x) { return readWrappedTable(curve, 32, x); }

inline int roundUpToFour(int n) { return (n + 3) & ~3; }
