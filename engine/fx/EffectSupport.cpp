/*
 * Holds the out-of-line decisions and coefficient maths the effects share. Out-of-range indices,
 * frequencies and cutoffs are clamped, not rejected.
 */
#include "engine/fx/EffectSupport.h"

#include "engine/BlockKernels.h"
#include "engine/ModuleMatrix.h"
#include "engine/ParameterSmoother.h"
#include "engine/PitchTables.h"
#include "engine/fx/StateVariableFilter.h"
#include "engine/lfo/LfoTables.h"

namespace fx {

// clang-format off
const float kNoteMultipliers[kNoteValues] = {
    3.75f,   // 1/64
    7.5f,    // 1/32
    10.0f,   // 1/24
    11.25f,  // 3/64
    15.0f,   // 1/16
    20.0f,   // 1/12
    22.5f,   // 3/32
    30.0f,   // 1/8
    40.0f,   // 1/6
    45.0f,   // 3/16
    60.0f,   // 1/4
    80.0f,   // 1/3
    90.0f,   // 3/8
    120.0f,  // 1/2
    160.0f,  // 2/3
    180.0f,  // 3/4
    240.0f,  // 1/1
    480.0f,  // 2/1
    960.0f,  // 4/1
    1920.0f, // 8/1
    3840.0f, // 16/1
};
// clang-format on

float noteMultiplier(int noteIndex) {
    // Index -3 reads 3.75 and index 40 reads 3840. Index 10 at 120 beats per minute gives 60 / 120
    // = 0.5 s.
    return kNoteMultipliers[noteIndex < 0 ? 0 : (noteIndex >= kNoteValues ? kNoteValues - 1 : noteIndex)];
}

bool skipsBlock(const ParameterSmoother& wet, const ModuleMatrix* matrix, int wetParameter, int mute) {
    if (mute != 0) return true;
    // The target is compared, not the smoothed value, so a wet amount still gliding to 0 already
    // skips. A null matrix counts as having no routes.
    return wet.target() == 0.0f && (matrix == nullptr || !matrix->hasActiveRoutes(wetParameter));
}

const float* modulatedBlock(ModuleMatrix* matrix, int parameter, const ParameterSmoother& smoother, int n) {
    const float* base = smoother.buffer();
    return matrix != nullptr ? matrix->evaluateBlock(parameter, base, n, 16, smoother.settled()) : base;
}

float onePoleCoefficient(float frequencyHz, float sampleRate) {
    float f = frequencyHz / sampleRate;
    // Past 0.5 the half sine would fall again: 30000 Hz at 44100 gives 0.68, held to 0.5 for a
    // coefficient of 1.
    if (f > 0.5f) f = 0.5f;
    if (f < 0.0f) f = 0.0f;
    return halfSine(f);
}

float svfCoefficient(float cutoff, float sampleRate) {
    // The cutoff is clamped because the table read wraps: past 1 it would run towards the lowest
    // entry.
    float g = readWrappedTable(StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints,
                               cutoff < 0.0f ? 0.0f : (cutoff > 1.0f ? 1.0f : cutoff));
    // At 22050 Hz the last entry, 0.738, doubles to 1.476 and is then held to 0.8.
    if (sampleRate != 44100.0f) g *= 44100.0f / sampleRate;
    return g > kMaxStableSvfCoefficient ? kMaxStableSvfCoefficient : g;
}

}  // namespace fx
