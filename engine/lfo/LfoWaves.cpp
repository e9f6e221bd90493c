#include "engine/lfo/LfoWaves.h"

// TODO: read level 0 of the oscillator wavetables (engine/osc/Wavetables.h,
// Wavetables::get().waveLevel(wave, 0)) once they are part of the tree. Until then the wavetable
// forms rest at their centre value.
const float* lfoWaveTable(int wave) {
    (void)wave;
    return nullptr;
}
