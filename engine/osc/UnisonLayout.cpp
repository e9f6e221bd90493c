/*
 * Turns a sub-voice count and a few control values into per-sub-voice gains and pitch offsets, by
 * interpolating constant tables. Most tables have a row for each count and a column for each
 * sub-voice, so column i must mean the same sub-voice in all of them: reordering one row alone
 * would move a detune to another stereo position. VoiceOscillator::render calls stereoGains and
 * pitchOffsets with the same count and keeps their results until an argument changes, which works
 * because the output depends on the arguments alone. No state is held, so the calls may come in
 * any order.
 */
#include "engine/osc/UnisonLayout.h"

#include <algorithm>

namespace unison {
namespace {

// clang-format off
const float kFineCurve[32] = {-0.99f, -0.7222f, -0.576f, -0.4733f, -0.3936f, -0.3298f, -0.2774f, -0.2327f, -0.1941f, -0.1602f, -0.1301f, -0.1029f, -0.0779f, -0.0545f, -0.0323f, -0.0107f, 0.0107f, 0.0323f, 0.0545f, 0.0779f, 0.1029f, 0.1301f, 0.1602f, 0.1941f, 0.2327f, 0.2774f, 0.3298f, 0.3936f, 0.4733f, 0.576f, 0.7222f, 0.99f};
// Points lie 1/16 apart and the last step is by far the steepest: detune 0.5 reads entry 8, about
// 0.097, while 0.95 lands at position 15.2 and gives about 0.514.
const float kDetuneCurve[17] = {0.0f, 0.00967268f, 0.0220363f, 0.0339636f, 0.0467636f, 0.0591273f, 0.0714909f, 0.0838545f, 0.0967273f, 0.121527f, 0.147127f, 0.193455f, 0.243418f, 0.293382f, 0.343345f, 0.3928f, 1.0f};

// Gain per sub-voice by count, falling as voices are added; entry 0 is never read because the
// count is clamped to at least 1.
const float kLevel[kMaxVoices + 1] = {0.0f, 1.0f, 0.67f, 0.58f, 0.49f, 0.45f, 0.42f, 0.395f, 0.38f, 0.36f};

// Stereo position per sub-voice (-1 left, +1 right), row n.
const float kPosition[kMaxVoices + 1][kMaxVoices] = {
    {},
    {0},
    {-1, 1},
    {-1, 0, 1},
    {1, -0.5f, 0.5f, -1},
    {1, -0.5f, 0, 0.5f, -1},
    {-1, 0.66f, -0.33f, 0.33f, -0.66f, 1},
    {-1, 0.66f, -0.33f, 0, 0.33f, -0.66f, 1},
    {1, -0.75f, 0.5f, -0.25f, 0.25f, -0.5f, 0.75f, -1},
    {1, -0.75f, 0.5f, -0.25f, 0, 0.25f, -0.5f, 0.75f, -1},
};

// Detune shapes at density 0, 0.5, 0.75 and 1 (semitones before scaling), row n.
const float kShape0[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {-2, 3}, {-2, 0, 3}, {-1.1f, -2, 3, 1.5f}, {-1.1f, -2, 0, 2.5f, 1.5f},
    {-0.8f, -1.1f, -2, 2.4f, 1.5f, 1}, {-0.8f, -1.1f, -2, 0, 2.3f, 1.5f, 1},
    {-0.5f, -0.8f, -1.1f, -2, 2.2f, 1.5f, 1, 0.5f}, {-0.5f, -0.8f, -1.1f, -2, 0, 2.1f, 1.5f, 1, 0.5f},
};
const float kShape50[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {-0.49f, 0.5f}, {-0.62f, 0.01f, 0.64f}, {-0.74f, -0.24f, 0.26f, 0.76f},
    {-0.86f, -0.42f, 0.02f, 0.46f, 0.91f}, {-0.98f, -0.58f, -0.17f, 0.24f, 0.64f, 1.05f},
    {-1.12f, -0.74f, -0.36f, 0.01f, 0.38f, 0.76f, 1.13f},
    {-1.25f, -0.89f, -0.53f, -0.18f, 0.18f, 0.54f, 0.9f, 1.25f},
    {-1.37f, -1.03f, -0.69f, -0.34f, 0, 0.35f, 0.69f, 1.03f, 1.38f},
};
const float kShape75[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {-4, 4}, {-4, 0, 4}, {-3, -4, 4, 3}, {-3, -4, 0, 4, 3}, {-2, -3, -4, 4, 3, 2},
    {-2, -3, -4, 0, 4, 3, 2}, {-1, -2, -3, -4, 4, 3, 2, 1}, {-1, -2, -3, -4, 0, 4, 3, 2, 1},
};
const float kShape100[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {-0.34f, 0.34f}, {-0.34f, 0, 0.34f}, {-1.12f, -0.34f, 0.34f, 1.05f}, {-1.12f, -0.34f, 0, 0.34f, 1.05f},
    {-2.23f, -1.12f, -0.34f, 0.34f, 1.05f, 2.02f}, {-2.23f, -1.12f, -0.34f, 0, 0.34f, 1.05f, 2.02f},
    {-3.62f, -2.23f, -1.12f, -0.34f, 0.34f, 1.05f, 2.02f, 3.48f},
    {-3.62f, -2.23f, -1.12f, -0.34f, 0, 0.34f, 1.05f, 2.02f, 3.48f},
};

// Chord sets 3-17: semitones of sub-voices 0-8, whatever the count.
const float kChords[kIntervalSets][kMaxVoices] = {
    {}, {}, {},
    {0, 4, 7, 12, 16, 19, 24, 28, 31},                              // "Major3rd"
    {0, 3, 7, 12, 15, 19, 24, 27, 31},                              // "Minor3rd"
    {0, 4, 7, 11, 12, 16, 19, 23, 24},                              // "Major7th"
    {0, 4, 7, 10, 12, 16, 19, 22, 24},                              // "Dom7th"
    {0, 3, 7, 11, 12, 15, 19, 23, 24},                              // "Min-Maj7th"
    {0, 3, 7, 10, 12, 15, 19, 22, 24},                              // "Minor7th"
    {0, 14, 7, 3, 10, 19, 22, 15, 26},                              // "Minor9th"
    {0, 14, 7, 4, 11, 19, 23, 16, 26},                              // "Major9th"
    {0, 10, 14, 4, 7, 16, 19, 22, 26},                              // "Dom9th"
    {0, 6, 3, 10, 12, 18, 15, 22, 24},                              // "Half-Dim7th"
    {0, 6, 3, 9, 12, 18, 15, 21, 24},                               // "Dim7th"
    {0, 2, 7, 12, 14, 19, 24, 26, 31},                              // "Sus2"
    {0, 5, 7, 12, 17, 19, 24, 29, 31},                              // "Sus4"
    {0, 7.0195f, 12, 19.0195f, 24, 31.0195f, -24, -16.9805f, -12},  // "Perfect5th"
    {0, 4.9804f, 12, 16.9804f, 24, 28.9804f, -24, -19.0196f, -12},  // "Perfect4th"
};

// Octave sets by count: "2_Octave" (set 1) and "3_Octave" (set 2), row n.
const float kTwoOctaves[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {0, 12}, {0, 12, 12}, {0, 0, 12, 12}, {0, 0, 12, 12, 12}, {0, 0, 0, 12, 12, 12},
    {0, 0, 0, 12, 12, 12, 12}, {0, 0, 0, 0, 12, 12, 12, 12}, {0, 0, 0, 0, 12, 12, 12, 12, 12},
};
// Two to four sub-voices use only the outer octaves; the middle one, 12, first appears at five.
const float kThreeOctaves[kMaxVoices + 1][kMaxVoices] = {
    {}, {0}, {0, 24}, {0, 24, 24}, {0, 0, 24, 24}, {0, 0, 12, 24, 24}, {0, 0, 12, 12, 24, 24},
    {0, 0, 12, 12, 24, 24, 24}, {0, 0, 0, 12, 12, 24, 24, 24}, {0, 0, 0, 12, 12, 12, 24, 24, 24},
};
// clang-format on

float readCurve(const float* curve, int points, float x) {
    const int last = points - 1;
    const float pos = std::clamp(x, 0.0f, 1.0f) * float(last);
    const int j = int(pos);
    // At x = 1, j is already the last point, so the neighbour wraps to entry 0 to stay inside the
    // table. The fraction is then 0, so that entry adds nothing.
    const int next = j + 1 > last ? 0 : j + 1;
    return curve[j] + (pos - float(j)) * (curve[next] - curve[j]);
}

}  // namespace

float fineCurve(float fine) { return readCurve(kFineCurve, 32, fine); }
float detuneCurve(float detune) { return readCurve(kDetuneCurve, 17, detune); }

// Writes the first n entries of each array and leaves the rest untouched. Before the centre is
// softened, left and right add up to the level: two sub-voices at width 1 give 0.67 on one side
// and 0 on the other, at width 0 they give 0.335 on both.
void stereoGains(int n, float width, bool invert, float* left, float* right) {
    n = std::clamp(n, 1, kMaxVoices);
    const float sign = invert ? -1.0f : 1.0f;
    const float level = kLevel[n];
    for (int i = 0; i < n; ++i) {
        const float k = (width * kPosition[n][i] + 1.0f) * 0.5f;
        left[i] = (1.0f - k) * level * sign;
        right[i] = k * level * sign;
    }
    // The centre sub-voice of an odd count would stand out: soften it.
    int centre = -1;
    float factor = 1.0f;
    // Each index is the column holding position 0 in that count's row, so it must follow any
    // change to kPosition. A single voice is odd too but keeps its full level.
    switch (n) {
    case 3: centre = 1, factor = 0.7f; break;
    case 5: centre = 2, factor = 0.5f; break;
    case 7: centre = 3, factor = 0.5f; break;
    case 9: centre = 4, factor = 0.5f; break;
    default: break;
    }
    if (centre >= 0) left[centre] *= factor, right[centre] *= factor;
}

// Only the shape is scaled by the detune spread; the oscillator offset and interval are added
// unscaled. With two sub-voices, detune 0.5, density 0, no offset and set 1, the second gets
// 0.0967 * 3 + 12, about 12.29 semitones.
void pitchOffsets(int n, float detune, float density, float oscillatorOffset, int intervalSet, float* out) {
    n = std::clamp(n, 1, kMaxVoices);
    intervalSet = std::clamp(intervalSet, 0, kIntervalSets - 1);
    const float spread = detuneCurve(detune);
    const float e = density;
    for (int i = 0; i < n; ++i) {
        float shape;
        // Neighbouring segments meet at the same table, so the pitch doesn't jump as density
        // crosses 0.5 or 0.75. Density isn't clamped here: beyond 0..1 the end segments
        // extrapolate.
        if (e < 0.5f) {
            shape = (1.0f - 2.0f * e) * kShape0[n][i] + 2.0f * e * kShape50[n][i];
        } else if (e < 0.75f) {
            // The segment is a quarter wide, hence the factor 4: density 0.6 gives t = 0.4, and
            // the first of two sub-voices gets 0.6 * -0.49 + 0.4 * -4 = -1.894.
            const float t = (e - 0.5f) * 4.0f;
            shape = (1.0f - t) * kShape50[n][i] + t * kShape75[n][i];
        } else {
            const float t = (e - 0.75f) * 4.0f;
            shape = (1.0f - t) * kShape75[n][i] + t * kShape100[n][i];
        }
        float interval = 0.0f;
        // Octave sets depend on the count, chord sets only on the sub-voice index, which is why
        // the first three rows of kChords are empty. Set 0 matches no branch and adds no interval.
        if (intervalSet == 1) interval = kTwoOctaves[n][i];
        else if (intervalSet == 2) interval = kThreeOctaves[n][i];
        else if (intervalSet >= 3) interval = kChords[intervalSet][i];
        out[i] = spread * shape + oscillatorOffset + interval;
    }
}

}  // namespace unison
