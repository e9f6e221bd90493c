#pragma once
// Pieces the output effects share: the skip test every effect starts its block with, the
// modulated-block fetch, the note-value multipliers of the synchronised times, the table reads
// of their per-sample loops, the limit that keeps the two-pass state-variable stages stable, and
// the two delay-line reads.
#include <cstdint>

#include "engine/BlockKernels.h"
#include "engine/PitchTables.h"
#include "engine/lfo/LfoTables.h"

class ModuleMatrix;
class ParameterSmoother;

namespace fx {

// [audio thread] True when the block must pass untouched and the effect's state stand still:
// the wet smoother's target is exactly 0 and nothing in the matrix routes to the wet parameter,
// or the mute switch is on.
bool skipsBlock(const ParameterSmoother& wet, const ModuleMatrix* matrix, int wetParameter, int mute);

// [audio thread] The block a module reads for one of its smoothed parameters: the smoother's
// buffer plus the matrix's modulation for the mono voice (16), clamped to 0..1; the buffer itself
// when nothing modulates the parameter. Valid until the parameter is evaluated again.
const float* modulatedBlock(ModuleMatrix* matrix, int parameter, const ParameterSmoother& smoother, int n);

// Tempo-synchronised times of the delay and the reverb's pre-delay: seconds = multiplier /
// tempo (beats per minute), by note value "1/64" .. "16/1" (index 0-20).
constexpr int kNoteValues = 21;
extern const float kNoteMultipliers[kNoteValues];
// [any thread] The multiplier of a note-value index, held to 0-20.
float noteMultiplier(int noteIndex);

// The effects' table reads: linear interpolation, the point after the last being point 0.
// The LFOs' free-rate table read as it is: unlike lfoFreeRateHz the rate is not held to 0..1, so
// a modulated rate past 1 wraps towards the table's slow start.
inline float lfoRateHz(float rate) {
    return readWrappedTable(lfoRateTable.data(), static_cast<int>(lfoRateTable.size()), rate);
}
// 0 at phase 0, 1 at 0.5, back to 0 at 1.
inline float raisedCosine(float phase) { return readWrappedTable(raisedCosineTable.data(), 256, phase); }
// 20.6 Hz .. 19912 Hz over 0..1, one semitone a step.
inline float cutoffHz(float position) { return readWrappedTable(cutoffFrequencyTable.data(), 120, position); }
// One-pole coefficient sin(pi f / fs) of a corner frequency, limited at the Nyquist frequency
// (coefficient 1) so that a corner above it at low sample rates passes the signal unfiltered.
float onePoleCoefficient(float frequencyHz, float sampleRate);

// Largest coefficient the chorus's two-pass low-cut stage (damping 2) stays stable with; the
// 44100 Hz table never reaches it, lower rates scale past it.
constexpr float kMaxStableSvfCoefficient = 0.8f;
// State-variable coefficient of a normalised cutoff at a rate, limited as above.
float svfCoefficient(float cutoff, float sampleRate);

// 4-point cubic Hermite read `delay` samples (fractional) behind write position w of a line
// that wraps at `length` floats. The read comes before this step's write. A delay below 2
// samples (short chorus delays at low rates) is read at 2: closer, the four points would reach
// the slot about to be written, whose oldest sample closes a feedback loop with no delay.
inline float readCubic(const float* line, int length, int w, float delay) {
    float a = static_cast<float>(w) - (delay > 2.0f ? delay : 2.0f);
    if (a < 0.0f) a += static_cast<float>(length);
    int i = static_cast<int>(a);
    if (i >= length) i = length - 1;  // guards rounding of a just below `length`
    if (i < 0) i = 0;
    const float f = a - static_cast<float>(i);
    const float y0 = line[i];
    const float ym1 = line[i == 0 ? length - 1 : i - 1];
    const float y1 = line[i + 1 >= length ? 0 : i + 1];
    const float y2 = line[i + 2 >= length ? 0 : i + 2];
    return ((((y0 - y1) * 1.5f + (y2 - ym1) * 0.5f) * f + (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)) * f +
            (y1 - ym1) * 0.5f) * f + y0;
}

// Four lanes of floats and of ints (SSE2 on every x86-64).
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

// True when every lane of a comparison result is set.
inline bool allLanes(Ints4 test) {
    uint64_t halves[2];
    __builtin_memcpy(halves, &test, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t(0);
}

// The cubic of readCubic for four reads in lanes, lane k from the four points starting at
// points[k] (the point before the read position, it and the two after) at fraction f[k]: the
// same operations lane by lane. The points come in with one load per read and a transpose.
inline Floats4 cubicLanes(const float* const points[4], Floats4 f) {
    Floats4 row[4];
    for (int k = 0; k < 4; ++k) __builtin_memcpy(&row[k], points[k], sizeof(Floats4));
    const Floats4 t0 = __builtin_shuffle(row[0], row[1], Ints4{0, 4, 1, 5});
    const Floats4 t1 = __builtin_shuffle(row[2], row[3], Ints4{0, 4, 1, 5});
    const Floats4 t2 = __builtin_shuffle(row[0], row[1], Ints4{2, 6, 3, 7});
    const Floats4 t3 = __builtin_shuffle(row[2], row[3], Ints4{2, 6, 3, 7});
    const Floats4 ym1 = __builtin_shuffle(t0, t1, Ints4{0, 1, 4, 5});
    const Floats4 y0 = __builtin_shuffle(t0, t1, Ints4{2, 3, 6, 7});
    const Floats4 y1 = __builtin_shuffle(t2, t3, Ints4{0, 1, 4, 5});
    const Floats4 y2 = __builtin_shuffle(t2, t3, Ints4{2, 3, 6, 7});
    return ((((y0 - y1) * 1.5f + (y2 - ym1) * 0.5f) * f + (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)) * f +
            (y1 - ym1) * 0.5f) * f + y0;
}

// Linear read `delay` samples (fractional) behind write position w.
inline float readLinear(const float* line, int length, int w, float delay) {
    const int whole = static_cast<int>(delay);
    int i0 = w - whole;
    if (i0 < 0) i0 += length;
    int i1 = i0 - 1;
    if (i1 < 0) i1 += length;
    const float f = delay - static_cast<float>(whole);
    return (1.0f - f) * line[i0] + f * line[i1];
}

}  // namespace fx
