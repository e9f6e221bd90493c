#include "engine/lfo/LfoWaves.h"

#if __has_include("engine/osc/Wavetables.h")
#include "engine/osc/Wavetables.h"
#define ZELVO_LFO_HAS_WAVETABLES 1
#endif

const float* lfoWaveTable(int wave) {
    if (wave < 0 || wave > 48)
        return nullptr;
#ifdef ZELVO_LFO_HAS_WAVETABLES
    return Wavetables::get().waveLevel(wave, 0);
#else
    return nullptr;
#endif
}
