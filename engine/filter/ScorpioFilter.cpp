/*
 * Renders the stereo Scorpio filter by sending each frame's held input four times through one-pole
 * sections, where the first pole is fed back a multiple of the difference between itself and the
 * second. Cutoff and resonance first go through the tables into a set of coefficients, which
 * frame() then applies to one channel's sections. Left and right share that set but keep their own
 * state. processScorpio runs both stages itself, while scorpioCoefficients runs only the first and
 * leaves the results in work rows. Both entry points zero a channel's sections when the mode
 * changes, so one mode's state never leaks into another.
 */
#include "engine/filter/ScorpioFilter.h"

#include <algorithm>

#include "engine/filter/FilterRowKernels.h"
#include "engine/fx/StateVariableFilter.h"

namespace scorpio {
// clang-format off
const float kRedFeedback[32] = {
    4.9181f, 5.1436f, 5.3237f, 5.4557f, 5.5451f, 5.5959f, 5.6096f, 5.5943f, 5.5494f, 5.4842f, 5.3984f,
    5.2995f, 5.1886f, 5.0707f, 4.9481f, 4.8236f, 4.6996f, 4.5781f, 4.4612f, 4.3502f, 4.246f,  4.1498f,
    4.0625f, 3.9853f, 3.9185f, 3.8624f, 3.8172f, 3.7831f, 3.7603f, 3.7489f, 3.7488f, 3.76f,
};
const float kBlackLp2Feedback[32] = {
    3.0037f, 3.4292f, 3.7958f, 4.0994f, 4.3461f, 4.5406f, 4.6835f, 4.7855f, 4.8442f, 4.8722f, 4.8677f,
    4.8411f, 4.7926f, 4.7291f, 4.6536f, 4.5691f, 4.4794f, 4.3869f, 4.2941f, 4.203f,  4.1154f, 4.0327f,
    3.9561f, 3.8873f, 3.827f,  3.7756f, 3.7338f, 3.702f,  3.6807f, 3.67f,   3.67f,   3.681f,
};
const float kBlackFeedback[32] = {
    4.3583f, 4.5346f, 4.6781f, 4.7856f, 4.8622f, 4.9093f, 4.9292f, 4.9265f, 4.9018f, 4.861f,  4.8046f,
    4.7376f, 4.6615f, 4.5793f, 4.4935f, 4.4059f, 4.3183f, 4.2323f, 4.1497f, 4.0713f, 3.998f,  3.9305f,
    3.8696f, 3.8161f, 3.7705f, 3.7327f, 3.7031f, 3.6819f, 3.669f,  3.6646f, 3.6686f, 3.681f,
};
// The zero at the first point removes the feedback entirely at resonance 0, whichever curve and
// cutoff are in use.
const float kResonanceCurve[32] = {
    0.0f,    0.0453f, 0.0773f, 0.1019f, 0.1212f, 0.1372f, 0.1503f, 0.1614f, 0.1708f, 0.1788f, 0.1856f,
    0.1915f, 0.1967f, 0.2011f, 0.205f,  0.2085f, 0.2115f, 0.2143f, 0.217f,  0.2194f, 0.2218f, 0.2243f,
    0.2268f, 0.2295f, 0.2325f, 0.2358f, 0.2396f, 0.244f,  0.2491f, 0.2553f, 0.2627f, 0.2715f,
};
// Stays tiny for most of the range (0.0137 at point 15) and climbs to 1 over the last few points,
// so the input level drops only near full resonance.
const float kLevelByResonance[32] = {
    0.0f,    0.0002f, 0.0004f, 0.0007f, 0.001f,  0.0013f, 0.0017f, 0.0022f, 0.0028f, 0.0036f, 0.0046f,
    0.0056f, 0.0071f, 0.0089f, 0.011f,  0.0137f, 0.0169f, 0.0208f, 0.0256f, 0.0314f, 0.0386f, 0.0476f,
    0.0588f, 0.0729f, 0.0909f, 0.114f,  0.1451f, 0.1882f, 0.2508f, 0.3524f, 0.5473f, 1.0f,
};
const float kLevelByCutoff[32] = {
    1.0f,    1.0003f, 1.0006f, 0.9995f, 0.9982f, 0.9952f, 0.9918f, 0.9868f, 0.9806f, 0.9732f, 0.9636f,
    0.952f,  0.9383f, 0.9218f, 0.9018f, 0.8773f, 0.8473f, 0.8104f, 0.7622f, 0.6992f, 0.6136f, 0.5046f,
    0.3976f, 0.3189f, 0.2654f, 0.2282f, 0.2017f, 0.1828f, 0.1694f, 0.16f,   0.1538f, 0.15f,
};
// Zero for points 0 to 120, then rising to 1 over the last seven.
const float kTopOfRangeWeight[128] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0019f, 0.0048f, 0.0105f, 0.0225f, 0.05f, 0.1245f, 1.0f,
};
// Maps -0.5 .. 0.5 (read at v + 0.5) onto -1 .. 1 with soft ends.
const float kOutputShaper[20] = {
    -1.0f,    -0.9826f, -0.941f,  -0.8727f, -0.7758f, -0.6504f, -0.5f,    -0.3571f, -0.2143f, -0.0714f,
    0.0714f,  0.2143f,  0.3571f,  0.5f,     0.6504f,  0.7758f,  0.8727f,  0.941f,   0.9826f,  1.0f,
};
// clang-format on
}  // namespace scorpio

namespace {

using namespace scorpio;

// Per-frame coefficients from the cutoff c and the resonance q.
struct Coefficients {
    float g = 0;      // one-pole coefficient
    float k = 0;      // main feedback
    // Already boosted when coefficients() returns; stays 0 in the other modes.
    float k2 = 0;     // feedback of BlackBP4's first section
    // Computed for every mode, but only redFirstPole() reads it.
    float level = 1;  // Red input level
};

inline float read32(const float* table, float x) { return filterTableRead(table, 32, x); }

// The feedback of one curve at cutoff c and resonance q: blends from the curve's top value
// at q = 0 to its value at c, scaled by the resonance curve.
inline float feedback(const float* curve, float c, float q) {
    // With c = 0 and q = 1 the Red curve gives 4.9181 * 0.2715, about 1.335. With q = 0 the blend
    // is curve[31], but the resonance curve's 0 cancels it.
    return (read32(curve, c) * q + (1.0f - q) * curve[31]) * read32(kResonanceCurve, q);
}

// Equals k * (2 - g) / (1 - g): 2k at g = 0, 3k at g = 0.5, and growing without bound towards g =
// 1. So g must stay below 1, which is why it is capped before this is called.
inline float boost(float k, float g) { return k / (1.0f - g) + k; }

Coefficients coefficients(int mode, float c, float q, float rateScale) {
    Coefficients co;
    // Held at the table's top so that a rate below 44.1 kHz never asks for g above it.
    co.g = std::min(filterTableRead(StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints, c) * rateScale,
                    StateVariableFilter::kMaxCoefficient);
    switch (mode) {
    case RedLP2:
    case RedLP4: co.k = feedback(kRedFeedback, c, q); break;
    case BlackLP2: co.k = feedback(kBlackLp2Feedback, c, q); break;
    case BlackLP4: co.k = feedback(kBlackFeedback, c, q); break;
    case BlackHP4: {
        // The weight is 0 up to point 120 of 127, where the resonance control acts alone. Above
        // that the resonance is drawn to a fixed 0.62, and at the very top the control no longer
        // counts. At point 126 with q = 1 it is 0.8755 + 0.62 * 0.1245, about 0.953.
        const float w = filterTableRead(kTopOfRangeWeight, 128, c);
        co.k = feedback(kBlackFeedback, c, (1.0f - w) * q + 0.62f * w);
        break;
    }
    case BlackBP4:
        co.k = feedback(kBlackFeedback, c, q);
        // The first section ignores the resonance control: its resonance is 0, hence no feedback,
        // until the cutoff reaches the last few points. It is boosted here because the shared step
        // after the switch boosts k alone.
        co.k2 = boost(feedback(kBlackFeedback, c, 0.62f * filterTableRead(kTopOfRangeWeight, 128, c)), co.g);
        break;
    default: break;
    }
    co.k = boost(co.k, co.g);
    const float v = read32(kLevelByResonance, q);
    // A blend from 1 at zero resonance to the cutoff curve at full resonance: q = 1 and c = 1 give
    // 0.15.
    co.level = read32(kLevelByCutoff, c) * v + (1.0f - v);
    return co;
}

inline float shapeOut(float v) { return filterTableRead(kOutputShaper, 20, v + 0.5f); }

// Red: saturating feedback into the first pole, input at the level L.
inline float redFirstPole(float* s, float x, const Coefficients& co) {
    // The limit is where the cubic below peaks (its slope, 1 - fb * fb / 2, reaches zero near
    // 1.414), so strong feedback levels off at about 0.943 instead of folding back.
    const float fb = std::clamp((s[0] - s[1]) * co.k, -1.414f, 1.414f);
    return s[0] + (fb - fb * fb * fb * 0.16666667f + 1.2f * x * co.level - s[0]) * co.g;
}

// Black: feedback limited from below only.
inline float blackFirstPole(float s1, float s2, float target, float k, float g) {
    // Positive feedback is unbounded here. The new value is returned, not stored, so the caller
    // must write it back before updating the second pole.
    const float fb = std::max((s1 - s2) * k, -1.0f);
    return s1 + (target - s1 + fb) * g;
}

// Three one-pole sections following s[0].
inline void chain3(float* s, float g) {
    // The order matters: each section reads its predecessor's new value, so a change in s[0]
    // reaches s[3] within one call.
    s[1] += (s[0] - s[1]) * g;
    s[2] += (s[1] - s[2]) * g;
    s[3] += (s[2] - s[3]) * g;
}

// Advances one channel by one frame and returns the sum of four passes, so each mode's output
// factor counts four times: BlackLP2's 0.25 makes a plain average.
float frame(ScorpioChannel& ch, float x, const Coefficients& co) {
    float* s = ch.s;
    const float g = co.g;
    float out = 0.0f;
    switch (ch.mode) {
    case RedLP2:
        for (int it = 0; it < 4; ++it) {
            s[0] = redFirstPole(s, x, co);
            s[1] += (s[0] - s[1]) * g;
            out += 0.095f * shapeOut(0.8f * s[1]);
        }
        break;
    case RedLP4:
        for (int it = 0; it < 4; ++it) {
            s[0] = redFirstPole(s, x, co);
            chain3(s, g);
            out += 0.095f * shapeOut(0.8f * s[3]);
        }
        break;
    case BlackLP2:
        for (int it = 0; it < 4; ++it) {
            s[0] = blackFirstPole(s[0], s[1], x, co.k, g);
            s[1] += (s[0] - s[1]) * g;
            out += 0.25f * s[1];
        }
        break;
    case BlackLP4:
        for (int it = 0; it < 4; ++it) {
            s[0] = blackFirstPole(s[0], s[1], 1.2f * x, co.k, g);
            chain3(s, g);
            out += 0.21f * s[3];
        }
        break;
    case BlackHP4:
        for (int it = 0; it < 4; ++it) {
            s[0] = blackFirstPole(s[0], s[1], 1.2f * x, co.k, g);
            chain3(s, g);
            // Subtracting the low-pass leaves the highs. For a settled constant input s[3] is 1.2
            // * x, and 0.83 * 1.2 = 0.996 cancels nearly all of it.
            out += 0.23f * (x - 0.83f * s[3]);
        }
        break;
    case BlackBP4: {
        float h = 0.0f;
        for (int it = 0; it < 4; ++it) {
            s[0] = blackFirstPole(s[0], s[1], 1.2f * x, co.k2, g);
            chain3(s, g);
            h += 0.21f * (x - 0.83f * s[3]);
        }
        // The high-pass half finishes all four passes first; its sum is then held as the input of
        // the low-pass half, which runs on s[4] to s[7].
        const float y = 1.2f * h;
        for (int it = 0; it < 4; ++it) {
            s[4] = blackFirstPole(s[4], s[5], y, co.k, g);
            chain3(s + 4, g);
            out += 0.21f * s[7];
        }
        break;
    }
    // An unknown mode leaves out at 0, so the result is silence, not the dry input.
    default: break;
    }
    return out;
}

}  // namespace

bool scorpioCoefficients(ScorpioState& state, const FilterKernelIO& io) {
    const int mode = io.mode;
    for (ScorpioChannel& ch : state.channels)
        if (ch.mode != mode) ch.clear(), ch.mode = mode;
    const float rateScale = 44100.0f / float(io.sampleRate);
    const bool steady = filterControlsSteady(io);
    // The minimum keeps an empty block from writing a first frame.
    const int n = steady ? std::min(io.n, 1) : io.n;
    if (!steady) {
        // Moving controls: every frame's coefficients, a vector of frames at a time.
        filterrowkernels::scorpioCoefficients(mode, n, io.cutoff, io.resonance, rateScale, io.calcCut2, io.calcCut, io.calcRes,
                                        io.calcRes2);
        return false;
    }
    Coefficients co;
    for (int i = 0; i < n; ++i) {
        co = coefficients(mode, io.cutoff[i], io.resonance[i], rateScale);
        io.calcCut2[i] = co.g, io.calcCut[i] = co.k, io.calcRes[i] = co.k2, io.calcRes2[i] = co.level;
    }
    return true;
}

void processScorpio(ScorpioState& state, const FilterKernelIO& io) {
    const int mode = io.mode;
    const float rateScale = 44100.0f / float(io.sampleRate);
    // Settled controls are the usual case: the coefficients follow only changes.
    float lastC = -1.0f, lastQ = -1.0f;
    Coefficients co;
    // Must run before the loop, since frame() picks its sections by the channel's stored mode.
    for (ScorpioChannel& ch : state.channels)
        if (ch.mode != mode) ch.clear(), ch.mode = mode;
    for (int i = 0; i < io.n; ++i) {
        // Clearing comes before the frame is rendered, so the frame that triggers it already
        // starts from zeroed sections.
        if (filterClearsAt(io, i))
            for (ScorpioChannel& ch : state.channels) ch.clear();
        const float c = io.cutoff[i], q = io.resonance[i];
        // The starting -1 lies below the tables' 0 to 1 range, so frame 0 computes its set; after
        // that co carries over until either control differs.
        if (c != lastC || q != lastQ) co = coefficients(mode, c, q, rateScale), lastC = c, lastQ = q;
        io.outLeft[i] = frame(state.channels[0], io.inLeft[i], co);
        io.outRight[i] = frame(state.channels[1], io.inRight[i], co);
    }
}
