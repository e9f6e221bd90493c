#include "engine/fx/eq/EqualizerComponent.h"

#include "engine/fx/eq/EqualizerTables.h"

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

// A band left at 0 dB through the block (all three types are shelves or peaks, whose 0 dB
// designs are the identity at any frequency and Q).
bool isFlat(const float* gain, int n) { return n > 0 && isConstant(gain, n) && eqGainDbOf(gain[0]) == 0.0f; }

// The history a section that passed x[0 .. n) unchanged would hold: its outputs equal its inputs.
void passedUnchanged(Biquad& b, int n, const float* left, const float* right) {
    const double l1 = left[n - 1], r1 = right[n - 1];
    const double l2 = n > 1 ? left[n - 2] : b.left[0], r2 = n > 1 ? right[n - 2] : b.right[0];
    b.left[0] = b.left[2] = l1, b.left[1] = b.left[3] = l2;
    b.right[0] = b.right[2] = r1, b.right[1] = b.right[3] = r2;
}
}  // namespace

void EqualizerComponent::processBands(int n, float rate, const float* const frequency[3], const float* const q[3],
                                      const float* const gain[3], float* left, float* right) {
    bool settled = n > 0;
    for (int b = 0; b < 3 && settled; ++b)
        settled = isConstant(frequency[b], n) && isConstant(q[b], n) && isConstant(gain[b], n);
    if (!settled) {
        for (int b = 0; b < 3; ++b) {
            // A 0 dB band whose corner the matrix sweeps would be designed anew on every sample
            // (a sine and a cosine each time) only to pass the signal on: it is skipped and left
            // with the history of the identity it is. Against running it, that drops only the
            // double-precision rounding noise a low shelf's poles near z = 1 amplify (-132 dB at
            // 384 kHz with the low shelf at its lowest corner; nothing at all at 44.1 and 48 kHz
            // in the measured patches).
            if (isFlat(gain[b], n)) {
                passedUnchanged(bands[b].biquad, n, left, right);
                continue;
            }
            bands[b].processModulated(n, rate, kBandTypes[b], frequency[b], q[b], gain[b], left, right);
        }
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

