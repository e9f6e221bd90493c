/*
 * Fetches a wave's table for the LFOs, turning away bad indexes before the shared tables are
 * touched.
 */
#include "engine/lfo/LfoWaves.h"

#include "engine/osc/Wavetables.h"

const float* lfoWaveTable(int wave) {
    if (wave < 0 || wave >= Wavetables::kWaves)
        return nullptr;
    return Wavetables::get().waveLevel(wave, 0);
}
