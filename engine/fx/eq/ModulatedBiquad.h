#pragma once
// An equaliser band: a Biquad whose design follows per-sample knob values (frequency, Q and
// gain as normalised 0..1 values read through the equaliser's value maps), redesigned only
// on the samples where one of them moved.
#include <cstdint>

#include "engine/fx/Biquad.h"

class ModulatedBiquad {
public:
    ModulatedBiquad() { biquad.init(); }

    // [audio thread] Designs the cookbook filter of `type` at the mapped frequency, Q and (for
    // the peaking and shelf types) gain, always with Q semantics; nothing when all five
    // arguments equal the last ones.
    void designFromValues(float rate, int32_t type, float frequencyValue, float qValue, float gainValue);
    // [audio thread] Per sample: design from that sample's values, then one Direct Form I step
    // on the left and on the right sample (shared coefficients, separate states), in place.
    void processModulated(int n, float rate, int32_t type, const float* frequency, const float* q,
                          const float* gain, float* left, float* right);

    Biquad biquad;

private:
    float lastRate = -1.0f;
    int32_t lastType = -1;
    float lastFrequency = -1.0f, lastQ = -1.0f, lastGain = -1.0f;
};
