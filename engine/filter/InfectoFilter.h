#pragma once
// Filter type 3 of the voice filter, Infecto (LP2, BP2, HP2, Notch): a two-pole Chamberlin
// state-variable filter run four times per frame on the held input.
#include <cstdint>

#include "engine/filter/FilterKernel.h"

struct InfectoChannel {
    float low = 0, band = 0, high = 0, notch = 0;
    int32_t output = 0;  // 0 low, 1 band, 2 high, 3 notch: the delivered output
    void clear() { low = band = high = notch = 0.0f; }
};

struct InfectoState {
    InfectoChannel channels[2];  // left, right
};

namespace infecto {
extern const float kDampingTable[32];  // damping at resonance 0, over the cutoff
}

// [audio thread] One block of both channels; modes outside 0-3 are the caller's to bypass.
// Writes f to calcCut and the damping to calcRes.
void processInfecto(InfectoState& state, const FilterKernelIO& io);
