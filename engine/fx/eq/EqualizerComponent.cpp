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

void design(Biquad& b, const FixedSection& s, float rate) {
    b.design(rate, s.type, float(s.frequency), float(s.q), float(s.gainDb), 0);
}

bool isConstant(const float* x, int n) {
    for (int i = 1; i < n; ++i)
        if (x[i] != x[0]) return false;
    return true;
}
}  // namespace

void EqualizerComponent::processBands(int n, float rate, const float* const frequency[3], const float* const q[3],
                                      const float* const gain[3], float* left, float* right) {
    bool settled = n > 0;
    for (int b = 0; b < 3 && settled; ++b)
        settled = isConstant(frequency[b], n) && isConstant(q[b], n) && isConstant(gain[b], n);
    if (!settled) {
        for (int b = 0; b < 3; ++b)
            bands[b].processModulated(n, rate, kBandTypes[b], frequency[b], q[b], gain[b], left, right);
        return;
    }
    // Unmoving knobs (the usual case): one design per band, which every sample's design would
    // repeat, and the three bands in one pass.
    Biquad* sections[3];
    for (int b = 0; b < 3; ++b) {
        bands[b].designFromValues(rate, kBandTypes[b], frequency[b][0], q[b][0], gain[b][0]);
        sections[b] = &bands[b].biquad;
    }
    Biquad::runCascade(sections, 3, n, left, right);
}

void EqualizerComponent::processTone(int n, float rate, bool warm, bool soft, float* left, float* right) {
    Biquad* sections[4];
    int count = 0;
    if (warm) {
        design(warmHighPass, kWarmHighPass, rate);
        design(warmShelf, kWarmShelf, rate);
        sections[count++] = &warmHighPass;
        sections[count++] = &warmShelf;
    }
    if (soft) {
        design(softPeak, kSoftPeak, rate);
        design(softLowPass, kSoftLowPass, rate);
        sections[count++] = &softPeak;
        sections[count++] = &softLowPass;
    }
    Biquad::runCascade(sections, count, n, left, right);
}

