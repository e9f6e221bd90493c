#include "engine/fx/eq/EqualizerComponent.h"

namespace {
constexpr int32_t kBandTypes[3] = {Biquad::LowShelf, Biquad::PeakingEq, Biquad::HighShelf};

// The fixed treatments are the band maps read at fixed knob values (frequency 0.174, 0.965,
// 0.992; Q 0.41, 0.419, 0.575; gain 0.65, 0.522), except the literal 5 Hz of the high-pass.
struct FixedSection {
    int32_t type;
    double frequency;  // Hz
    double q;
    double gainDb;
};
constexpr FixedSection kWarmHighPass{Biquad::HighPass, 5.0, 0.23023, 0.0};
constexpr FixedSection kWarmShelf{Biquad::LowShelf, 68.152, 0.23562, 7.7542};
constexpr FixedSection kSoftPeak{Biquad::PeakingEq, 15657.9, 0.37618, 1.1712};
constexpr FixedSection kSoftLowPass{Biquad::LowPass, 18848.2, 0.23023, 0.0};

void run(Biquad& b, const FixedSection& s, int n, float rate, float* left, float* right) {
    b.processStereo(n, rate, s.type, s.frequency, s.q, s.gainDb, false, left, right);
}
}  // namespace

void EqualizerComponent::processBands(int n, float rate, const float* const frequency[3], const float* const q[3],
                                      const float* const gain[3], float* left, float* right) {
    for (int b = 0; b < 3; ++b)
        bands[b].processModulated(n, rate, kBandTypes[b], frequency[b], q[b], gain[b], left, right);
}

void EqualizerComponent::processWarm(int n, float rate, float* left, float* right) {
    run(warmHighPass, kWarmHighPass, n, rate, left, right);
    run(warmShelf, kWarmShelf, n, rate, left, right);
}

void EqualizerComponent::processSoft(int n, float rate, float* left, float* right) {
    run(softPeak, kSoftPeak, n, rate, left, right);
    run(softLowPass, kSoftLowPass, n, rate, left, right);
}
