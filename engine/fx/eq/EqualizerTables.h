#pragma once
// Value maps of the equaliser's band knobs, shared with the reverb's peaking filters: a
// normalised value 0..1 turned into a frequency (Hz), a Q or a gain (dB), and the master
// stage's soft-clipping curve. [any thread] All pure functions of constant tables.

constexpr int kEqQPoints = 128;
constexpr int kEqGainPoints = 32;
constexpr int kSoftClipPoints = 20;

extern const float kEqQTable[kEqQPoints];          // Q, 0.083 at 0 to 4 at 1
extern const float kEqGainTable[kEqGainPoints];    // dB, -20 at 0, 0 at 0.5, +20 at 1
extern const float kSoftClipCurve[kSoftClipPoints];  // output -1..1 over input 0..1

// 20.6 Hz at 0 to 19912 Hz at 1, a semitone per step of 1/119.
float eqFrequencyOf(float value);
float eqQOf(float value);
float eqGainDbOf(float value);
// The curve read at the input clamped to 0..1 (NaN as 0), linearly interpolated. Inline: the
// master stage runs it on every output sample.
inline float softClip(float input) {
    // Written so that a NaN fails both comparisons and lands on 0, like lookupTable.
    const float x = input > 0.0f ? (input < 1.0f ? input : 1.0f) : 0.0f;
    const float pos = x * static_cast<float>(kSoftClipPoints - 1);
    int j = static_cast<int>(pos);
    if (j > kSoftClipPoints - 2)
        j = kSoftClipPoints - 2;
    const float f = pos - static_cast<float>(j);
    return kSoftClipCurve[j] * (1.0f - f) + kSoftClipCurve[j + 1] * f;
}
