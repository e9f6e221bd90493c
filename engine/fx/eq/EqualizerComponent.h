#pragma once
// The equaliser's filters: the three modulated bands of stage 1 and the four fixed sections of
// stage 2's "warm" and "soft" treatments. It owns no arena buffers.
#include "engine/fx/Biquad.h"
#include "engine/fx/Component.h"
#include "engine/fx/eq/ModulatedBiquad.h"

class EqualizerComponent : public Component {
public:
    // [main thread] Buffer multiplier 8, as the other multi-rate effects.
    EqualizerComponent() { bufferMultiplier = 8; }

    // [audio thread] The three bands in order (low shelf, peak, high shelf); each block is n
    // normalised values (frequency, Q, gain per band).
    void processBands(int n, float rate, const float* const frequency[3], const float* const q[3],
                      const float* const gain[3], float* left, float* right);
    // [audio thread] Warm (a 5 Hz high-pass and a bass shelf), then soft (a slight 15.7 kHz
    // lift and an 18.8 kHz low-pass), each when asked for, in one pass over the block.
    void processTone(int n, float rate, bool warm, bool soft, float* left, float* right);

    ModulatedBiquad bands[3];
    Biquad warmHighPass, warmShelf, softPeak, softLowPass;
};
