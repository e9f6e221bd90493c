#include "engine/fx/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void Biquad::init() {
    sampleRate = 44100.0f;
    type = LowPass;
    frequency = 440.0;
    q = 1.0;
    gain = 0.0;
    bandwidthFlag = 1;
    designCount = 0;
    compute();
    clearState();
}

void Biquad::clearState() {
    for (int i = 0; i < 4; ++i) left[i] = right[i] = 0.0;
}

void Biquad::design(float rate, int32_t newType, float newFrequency, float newQ, float gainDb, int32_t flag) {
    if (rate == sampleRate && newType == type && double(newFrequency) == frequency && double(newQ) == q &&
        double(gainDb) == gain && flag == bandwidthFlag)
        return;
    sampleRate = rate;
    type = newType;
    frequency = newFrequency;
    q = newQ;
    gain = gainDb;
    bandwidthFlag = flag;
    compute();
}

void Biquad::compute() {
    ++designCount;
    const double rate = double(sampleRate);
    const double f = rate > 0.0 ? std::min(frequency, kMaxFrequencyFraction * rate) : frequency;
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    alpha = bandwidthFlag ? sn * std::sinh(std::numbers::ln2 / 2.0 * q * w0 / sn) : sn / (2.0 * q);
    const double A = std::pow(10.0, gain / 40.0);
    switch (type) {
    case LowPass:
        b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case HighPass:
        b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case BandPassSkirt:
        b0 = sn / 2, b1 = 0, b2 = -sn / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case BandPassPeak:
        b0 = alpha, b1 = 0, b2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case Notch:
        b0 = 1, b1 = -2 * cs, b2 = 1;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case AllPass:
        b0 = 1 - alpha, b1 = -2 * cs, b2 = 1 + alpha;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case PeakingEq:
        b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    case LowShelf:
    case HighShelf: {
        // The shelves always read q as a Q, whatever the bandwidth flag says.
        const double v = std::sqrt(A) * sn / q;
        const double w = A + 1, m = A - 1;
        if (type == LowShelf) {
            b0 = A * (w - m * cs + v), b1 = 2 * A * (m - w * cs), b2 = A * (w - m * cs - v);
            a0 = w + m * cs + v, a1 = -2 * (m + w * cs), a2 = w + m * cs - v;
        } else {
            b0 = A * (w + m * cs + v), b1 = -2 * A * (m + w * cs), b2 = A * (w + m * cs - v);
            a0 = w - m * cs + v, a1 = 2 * (m - w * cs), a2 = w - m * cs - v;
        }
        break;
    }
    default: break;  // an unknown type renormalises the previous coefficients
    }
    c0 = b0 / a0;
    c1 = b1 / a0;
    c2 = b2 / a0;
    c3 = a1 / a0;
    c4 = a2 / a0;
}

void Biquad::processStereo(int32_t n, float rate, int32_t newType, double newFrequency, double newQ, double gainDb,
                           bool flag, float* l, float* r) {
    design(rate, newType, float(newFrequency), float(newQ), float(gainDb), flag ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) l[i] = float(step(left, l[i]));
    for (int32_t i = 0; i < n; ++i) r[i] = float(step(right, r[i]));
}
