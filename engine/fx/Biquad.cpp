#include "engine/fx/Biquad.h"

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
    for (int i = 0; i < 4; ++i) left[i] = right[i] = 0.0f;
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
    const double w0 = 2.0 * std::numbers::pi * frequency / double(sampleRate);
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
        b0 = float(1 + alpha * A), b1 = float(-2 * cs), b2 = float(1 - alpha * A);
        a0 = float(1 + alpha / A), a1 = float(-2 * cs), a2 = float(1 - alpha / A);
        break;
    case LowShelf:
    case HighShelf: {
        // The shelves always read q as a Q, whatever the bandwidth flag says.
        const double v = std::sqrt(A) * sn / q;
        const double w = A + 1, m = A - 1;
        if (type == LowShelf) {
            b0 = float(A * (w - m * cs + v)), b1 = float(2 * A * (m - w * cs)), b2 = float(A * (w - m * cs - v));
            a0 = float(w + m * cs + v), a1 = float(-2 * (m + w * cs)), a2 = float(w + m * cs - v);
        } else {
            b0 = float(A * (w + m * cs + v)), b1 = float(-2 * A * (m + w * cs)), b2 = float(A * (w + m * cs - v));
            a0 = float(w - m * cs + v), a1 = float(2 * (m - w * cs)), a2 = float(w - m * cs - v);
        }
        break;
    }
    default: break;  // an unknown type renormalises the previous coefficients
    }
    c0 = float(b0 / a0);
    c1 = float(b1 / a0);
    c2 = float(b2 / a0);
    c3 = float(a1 / a0);
    c4 = float(a2 / a0);
}

static void runChannel(float* s, float* x, int32_t n, float c0, float c1, float c2, float c3, float c4) {
    float x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
    for (int32_t i = 0; i < n; ++i) {
        const float in = x[i];
        const float y = c0 * in + c1 * x1 + c2 * x2 - c3 * y1 - c4 * y2;
        x2 = x1, x1 = in, y2 = y1, y1 = y;
        x[i] = y;
    }
    s[0] = x1, s[1] = x2, s[2] = y1, s[3] = y2;
}

void Biquad::processStereo(int32_t n, float rate, int32_t newType, double newFrequency, double newQ, double gainDb,
                           bool flag, float* l, float* r) {
    design(rate, newType, float(newFrequency), float(newQ), float(gainDb), flag ? 1 : 0);
    runChannel(left, l, n, c0, c1, c2, c3, c4);
    runChannel(right, r, n, c0, c1, c2, c3, c4);
}
