#pragma once
// One cycle of an oscillator as the panel draws it: a picture computed from the panel's own
// parameters and the engine's constant wave tables (never from a running voice), one sample per
// pixel column, in the wave display's centred form (-0.5 at the top, +0.5 at the bottom, so table
// values are used negated and halved).
#include <cstdint>

namespace oscpreview {

// Generator modes in the order of the type parameter.
enum Mode { kClassic = 0, kNoise, kFm, kAmSync, kSawPwm, kHardFm, kVowel, kModeCount };

struct Inputs {
    int32_t mode = 0;   // trunc(999.99 x type)
    int32_t wave = 0;   // trunc(999.99 x wave), 0 to 48
    float ctrlA = 0, ctrlB = 0, phase = 0, wtMix = 0;
    bool keySync = false;
};

// Value of point k (0 to 4095) of wave w's fullest band-limit level, read from the engine's bank.
float tableValue(int32_t wave, int32_t k);

// [GUI thread] Fills out[0..width] (width + 1 samples). False, with out untouched, for a mode
// outside 0..6 or a width below 1.
bool compute(const Inputs& in, int32_t width, float* out);

// The phase marker as a fraction of the display's width (0: none).
float marker(float phase);

}  // namespace oscpreview
