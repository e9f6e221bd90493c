/*
 * Computes the picture of one cycle for seven generator modes, from the inputs and the wave tables
 * alone and without keeping state. compute picks the formula by mode and walks over the columns; a
 * column number times step is a position in the table. The reads end in tableValue, which limits
 * the wave and wraps the point, so a formula may run past the end of the cycle.
 */
#include "editor/OscGUIPreview.h"

#include <algorithm>
#include <cmath>

#include "engine/osc/Wavetables.h"

// The editor reads the engine's wave tables as constant data only: it draws what the oscillator
// would read, and never touches an engine object.
namespace oscpreview {

namespace {

constexpr int32_t kPoints = Wavetables::kPoints;
constexpr int32_t kLastWave = Wavetables::kWaves - 1;

int32_t wrap(int64_t k) {
    int64_t m = k % kPoints;
    return int32_t(m < 0 ? m + kPoints : m);
}

// T_w at a non-negative position, truncated and reduced to the table.
float at(int32_t wave, float position) { return tableValue(wave, wrap(int64_t(position))); }

// Carrier position of the two FM modes: one wrap either way. The position can land on exactly
// 4096 or -1 at the extremes of depth and modulator; those are read wrapped so that the read
// always stays inside the table.
float carrier(int32_t wave, float c) {
    if (c > 4096.f) c -= 4096.f;
    if (c < 0.f) c += 4095.f;
    return at(wave, c);
}

// Four raised-cosine segments of the Noise picture.
struct NoiseShape {
    // Segment j runs from breaks[j] to breaks[j + 1], begins at starts[j] and changes by rises[j];
    // before and after hold outside 0 to 1.
    float breaks[5];
    float starts[4];
    float rises[4];
    float before, after;
};

// With A below 0.5 the curve goes from 0 to 0.5, otherwise from 0.5 to 0, both through a dip to
// -B/2. Each segment ends where the next starts, so there is no jump. Without key sync A slides
// the picture: 0.25 gives shift 0, 0 gives 0.5.
void noise(const Inputs& in, int32_t width, float* out) {
    const float a = in.ctrlA, b = in.ctrlB;
    NoiseShape s;
    float shift;
    if (a < 0.5f) {
        s = {{0.f, 0.4f, 0.5f, 0.7f, 1.f}, {0.f, 0.f, -b / 2, 0.5f}, {0.f, -b / 2, (b + 1) / 2, 0.f}, 0.f, 0.5f};
        shift = in.keySync ? 0.f : 0.5f - 2 * a;
    } else {
        s = {{0.f, 0.3f, 0.5f, 0.6f, 1.f}, {0.5f, 0.5f, -b / 2, 0.f}, {0.f, -(b / 2 + 0.5f), b / 2, 0.f}, 0.5f, 0.f};
        shift = in.keySync ? 0.f : 0.5f - 2 * (a - 0.5f);
    }
    for (int32_t i = 0; i <= width; ++i) {
        float x = float(i) / float(width) + shift;
        if (x < 0.f) {
            out[i] = s.before;
            continue;
        }
        if (x >= 1.f) {
            out[i] = s.after;
            continue;
        }
        int j = 0;
        while (j < 3 && x >= s.breaks[j + 1]) ++j;
        // u runs from 0 to 1 within the segment; the sine term below then goes smoothly from 0
        // through 0.5 to 1.
        double u = (x - s.breaks[j]) / (s.breaks[j + 1] - s.breaks[j]);
        out[i] = float((std::sin((u + 1.5) * M_PI) + 1.0) * 0.5 * s.rises[j] + s.starts[j]);
    }
}

}  // namespace

float tableValue(int32_t wave, int32_t k) {
    wave = std::clamp(wave, 0, kLastWave);
    return Wavetables::get().waveLevel(wave, 0)[size_t(wrap(k))];
}

float marker(float phase) {
    double p = phase;
    if (p < 0.03) return 0.f;
    if (p < 0.06) return 0.0001f;
    return std::min((phase - 0.06f) * 1.0738f, 0.95f);
}

bool compute(const Inputs& in, int32_t width, float* out) {
    if (in.mode < 0 || in.mode >= kModeCount || width < 1) return false;
    const float fw = float(width);
    const float step = (1.f / fw) * 4096.f;
    const float A = in.ctrlA, B = in.ctrlB, X = in.wtMix;
    const int32_t w = std::clamp(in.wave, 0, kLastWave);
    switch (in.mode) {
    // The ramp falls by 1 - A in all and the part from edge on is lowered by A, so the shape ends
    // near -0.5 for any A: A = 0 draws a saw, A = 1 a pulse whose width B sets.
    case kClassic: {
        const float b = 0.98f * B;
        const float offset = (b + 0.02f) * 4096.f;
        const int32_t edge = int32_t(float(width - 1) * (1.f - b));
        float ramp = 0.5f;
        for (int32_t i = 0; i <= width; ++i) {
            out[i] = (i < edge ? ramp : ramp - A) * (1.f - X) - 0.5f * X * at(w, float(i) * step + offset);
            ramp -= (1.f - A) / fw;
        }
        break;
    }
    case kNoise:
        noise(in, width, out);
        break;
    case kFm: {
        const float r1 = 8 * B + 1, r2 = 4 * B + 1;
        for (int32_t i = 0; i <= width; ++i) {
            float phi = float(i) * step;
            float mod = at(w, r1 * phi);
            // A modulator of 1 at A = 1 shifts the carrier by width columns, one table length, so
            // the single wrap in carrier is enough.
            float c = (float(i) + A * mod * fw) * step;
            out[i] = -0.5f * X * at(w, r2 * phi) - 0.5f * (1.f - X) * carrier(w, c);
        }
        break;
    }
    case kAmSync: {
        const float r = B * 16.f * B + 1.f;
        float q = 0.f;
        for (int32_t i = 0; i <= width; ++i) {
            q += r / fw;
            if (q > 1.f) q -= 1.f;
            float h = q + 0.5f;
            if (h > 1.f) h -= 1.f;
            float env = (at(w, float(i) * step + 3072.f) + 1.f) * 0.5f;
            // At A = 0 the bracket is 0.5 - q, a saw; at A = 1 it is h - q, which is 0.5 or -0.5,
            // a pulse.
            out[i] = ((0.5f - (q - A * h) - 0.5f * A) * (1.f - X) + 0.5f * X * at(w, r * float(i) * step)) * env;
        }
        break;
    }
    case kSawPwm: {
        const float b = 0.98f * B;
        const int32_t cycles = int32_t(3.99f * A) + 1;
        const float threshold = b + 0.01f;
        const int32_t shift = wrap(int64_t((b + 0.02f) * 4096.f));
        for (int32_t i = 0; i <= width; ++i) {
            float u = float(i) / fw;
            float f = float(cycles) * u;
            while (f >= 1.f) f -= 1.f;
            float level = f < threshold ? 0.5f : 0.5f - u;
            out[i] = -0.5f * X * tableValue(w, wrap(int64_t(4096.f * f) - shift)) + (1.f - X) * level;
        }
        break;
    }
    case kHardFm: {
        const float r = 8 * B + 1;
        // The wave after the last is wave 0. In this mode X blends the two modulators, not the
        // output.
        const int32_t next = w + 1 > kLastWave ? 0 : w + 1;
        for (int32_t i = 0; i <= width; ++i) {
            float z = r * (float(i) * step);
            float mod = A * ((1.f - X) * at(w, 0.5f * z) + X * at(next, 0.25f * z));
            out[i] = -0.5f * carrier(w, (mod * fw + float(i)) * step);
        }
        break;
    }
    case kVowel: {
        float ramp = 0.5f;
        for (int32_t i = 0; i <= width; ++i) {
            // 2129.92 is 0.52 x 4096, so the wave starts just past half a cycle. This picture does
            // not use A or B.
            out[i] = ramp * (1.f - X) - 0.5f * X * at(w, float(i) * step + 2129.92f);
            ramp -= 1.f / fw;
        }
        break;
    }
    }
    return true;
}

}  // namespace oscpreview
