#pragma once
// Measurements on rendered signals, shared by every DSP test: level, pitch, spectrum and
// sanity checks. Everything works on plain float sample spans at a given sample rate (Hz).
#include <cstddef>
#include <span>
#include <vector>

namespace zelvo::test {

// Root mean square and absolute peak of the samples (linear).
double rms(std::span<const float> x);
double peak(std::span<const float> x);
// Mean value (the DC component).
double mean(std::span<const float> x);
// 20 log10(a / b), with -200 dB for a silent numerator.
double ratioDb(double a, double b);
// Energy of x - ref against the energy of ref, in dB (-300 dB where they are the same); over
// ref's length.
double differenceDb(std::span<const float> x, std::span<const float> ref);

// Fundamental frequency in Hz from the average spacing of rising zero crossings (linearly
// interpolated). Suits signals with one crossing pair per period (sines, saws, squares).
// Returns 0 when fewer than two crossings are found.
double frequencyByZeroCrossings(std::span<const float> x, double sampleRate);

// Fundamental frequency in Hz of a span as short as a couple of periods (one audio period of a
// host, say): the lag in [sampleRate / fMax, sampleRate / fMin] where the span best matches itself
// shifted (normalised autocorrelation, refined between samples). `match` gets how well it matches
// there (1: a steady periodic wave; a splice or silence reads lower, silence 0). 0 when the span is
// too short for the lowest frequency.
double periodFrequency(std::span<const float> x, double sampleRate, double fMin, double fMax, double* match = nullptr);

// Amplitude of the component at `frequency` Hz: a single-bin DFT over the span with a Hann
// window, scaled so that a sine of amplitude A reads A (the frequency need not fall on a bin).
double amplitudeAt(std::span<const float> x, double frequency, double sampleRate);

// The frequency in [fMin, fMax] Hz with the largest windowed DFT amplitude: a coarse scan on a
// grid of `steps` points, then a golden-section refinement. Precise to well under 0.1 % for
// a stable tone over a few thousand samples.
double dominantFrequency(std::span<const float> x, double sampleRate, double fMin, double fMax,
                         int steps = 400);

// Amplitude of harmonic h (cosine and sine parts combined) of a signal holding exactly
// `cycles` periods; exact for periodic data (no window needed).
double harmonicAmplitude(std::span<const float> x, int h, int cycles = 1);
// The same for every harmonic 0..maxHarmonic (entry 0 is |DC|).
std::vector<double> harmonicAmplitudes(std::span<const float> x, int maxHarmonic, int cycles = 1);

// Sanity: no NaN or infinity; no subnormal values (flush-to-zero expected on the audio path).
bool allFinite(std::span<const float> x);
std::size_t countSubnormals(std::span<const float> x);

// Clicks where a line changes notes: a one- or two-sample step is the largest jump from one sample
// to the next for miles around. The largest jump (either channel) of each 1 ms frame within 3 ms of
// a note start after the first, against the jumps of the line's own sound while notes play (the
// 99th percentile of the frames from the first note start to the last note end, away from the note
// starts); the largest rise over the note changes, dB (-200 with fewer than two starts). A glide or
// a retriggered envelope moves the wave smoothly and stays near 0 dB.
// noteStarts and lastNoteEnd are sample indices.
double stepAtNoteChangesDb(std::span<const float> left, std::span<const float> right, double sampleRate,
                           std::vector<int> noteStarts, int lastNoteEnd);

// Index of the first sample whose magnitude exceeds `threshold`, or -1; and of the last one.
long firstAbove(std::span<const float> x, float threshold);
long lastAbove(std::span<const float> x, float threshold);

}  // namespace zelvo::test
