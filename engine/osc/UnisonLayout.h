#pragma once
// The unison layout of an oscillator voice: stereo gains, detune spread and chord or octave
// intervals of its one to nine sub-voices, and the oscillator's fine-tune curve.
// [any thread] Pure functions over constant tables.

namespace unison {

constexpr int kMaxVoices = 9;
constexpr int kIntervalSets = 18;

// Fine tune (0..1) in semitones, -0.99 .. +0.99; 0.5 gives 0.
float fineCurve(float fine);
// Detune spread (0..1) in semitones, 0 .. 1.
float detuneCurve(float detune);

// Per sub-voice left and right gains for n sub-voices (1-9) at stereo width w (0..1), with
// the polarity inverted when invert is set.
void stereoGains(int n, float width, bool invert, float* left, float* right);

// Per sub-voice pitch offsets in semitones: detune spread shaped by the density, plus the
// oscillator's own offset, plus the interval of the set (0-17).
void pitchOffsets(int n, float detune, float density, float oscillatorOffset, int intervalSet, float* out);

}  // namespace unison
