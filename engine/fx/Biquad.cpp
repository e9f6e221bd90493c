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
    shapeKnown = false;
    levelKnown = false;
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
    // A gain sweep (the usual modulation of an equaliser band) leaves the corner where it was:
    // its sine, cosine and alpha are those of the last design.
    if (!(shapeKnown && f == shapeFrequency && rate == shapeRate && q == shapeQ && bandwidthFlag == shapeFlag)) {
        const double w0 = 2.0 * std::numbers::pi * f / rate;
        shapeSin = std::sin(w0), shapeCos = std::cos(w0);
        shapeAlpha = bandwidthFlag ? shapeSin * std::sinh(std::numbers::ln2 / 2.0 * q * w0 / shapeSin)
                                   : shapeSin / (2.0 * q);
        shapeKnown = true;
        shapeFrequency = f, shapeRate = rate, shapeQ = q, shapeFlag = bandwidthFlag;
    }
    const double sn = shapeSin, cs = shapeCos;
    alpha = shapeAlpha;
    // A frequency sweep (what the matrix usually does to a band) leaves the gain where it was.
    if (!(levelKnown && gain == levelGain)) {
        levelA = std::pow(10.0, gain / 40.0);
        levelRootA = std::sqrt(levelA);
        levelKnown = true;
        levelGain = gain;
    }
    const double A = levelA;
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
        const double v = levelRootA * sn / q;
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

namespace {

// The two channels of one section side by side (SSE2 on every x86-64, NEON on ARM). Each lane
// does exactly what step() does; the recurrences of the sections in a cascade run interleaved,
// so their latencies overlap instead of adding up.
typedef double Pair __attribute__((vector_size(16)));
typedef float FloatPair __attribute__((vector_size(8)));

// Sections from Split on filter a second pair (l2, r2) in the same loop: two independent chains
// whose latencies overlap.
template <int K, int Split = K>
void cascade(Biquad* const* s, int32_t n, float* l, float* r, float* l2 = nullptr, float* r2 = nullptr) {
    Pair c0[K], c1[K], c2[K], c3[K], c4[K], x1[K], x2[K], y1[K], y2[K];
    for (int k = 0; k < K; ++k) {
        const Biquad& b = *s[k];
        c0[k] = Pair{b.c0, b.c0}, c1[k] = Pair{b.c1, b.c1}, c2[k] = Pair{b.c2, b.c2};
        c3[k] = Pair{b.c3, b.c3}, c4[k] = Pair{b.c4, b.c4};
        x1[k] = Pair{b.left[0], b.right[0]}, x2[k] = Pair{b.left[1], b.right[1]};
        y1[k] = Pair{b.left[2], b.right[2]}, y2[k] = Pair{b.left[3], b.right[3]};
    }
    const auto section = [&](int k, FloatPair v) {
        const Pair x = __builtin_convertvector(v, Pair);
        const Pair y = c0[k] * x + c1[k] * x1[k] + c2[k] * x2[k] - c3[k] * y1[k] - c4[k] * y2[k];
        x2[k] = x1[k], x1[k] = x, y2[k] = y1[k], y1[k] = y;
        return __builtin_convertvector(y, FloatPair);
    };
    // Software-pipelined: in step t section k filters sample t - k (of its chain), whose output
    // of section k - 1 the step before left in carry[k - 1]. A sample's way through the chain is
    // long (every section's products and sums in turn); taken a section a step, the sections of a
    // step are independent of each other and the processor overlaps them, while each section
    // still sees its samples in order, so the samples are the same.
    FloatPair carry[K];
    const auto run = [&](int32_t t, int first, int last) {
        FloatPair out[K];
        for (int k = first; k <= last; ++k) {
            const bool second = k >= Split;
            const int32_t i = t - (second ? k - Split : k);
            FloatPair v;
            if (k == 0 || k == Split)
                v = second ? FloatPair{l2[i], r2[i]} : FloatPair{l[i], r[i]};
            else
                v = carry[k - 1];
            out[k] = section(k, v);
            if (k == Split - 1 || k == K - 1) {
                float* cl = second ? l2 : l;
                float* cr = second ? r2 : r;
                cl[i] = out[k][0];
                cr[i] = out[k][1];
            }
        }
        for (int k = first; k <= last; ++k) carry[k] = out[k];
    };
    // The longer of the two chains sets how many steps fill and drain the pipeline. While it
    // fills and drains only the sections with a sample inside the block run, the later ones
    // first, so that each takes what the one before it left the step before.
    constexpr int kDepth = Split > K - Split ? Split : K - Split;
    const auto edgeStep = [&](int32_t t) {
        for (int k = K - 1; k >= 0; --k) {
            const int32_t i = t - (k >= Split ? k - Split : k);
            if (i >= 0 && i < n) run(t, k, k);
        }
    };
    int32_t t = 0;
    for (; t < n && t < kDepth - 1; ++t) edgeStep(t);
    for (; t < n; ++t) run(t, 0, K - 1);
    for (; t < n + kDepth - 1; ++t) edgeStep(t);
    for (int k = 0; k < K; ++k) {
        Biquad& b = *s[k];
        b.left[0] = x1[k][0], b.left[1] = x2[k][0], b.left[2] = y1[k][0], b.left[3] = y2[k][0];
        b.right[0] = x1[k][1], b.right[1] = x2[k][1], b.right[2] = y1[k][1], b.right[3] = y2[k][1];
    }
}

}  // namespace

void Biquad::runCascade(Biquad* const* sections, int count, int32_t n, float* left, float* right) {
    // Filtering the whole block through some sections and then through the rest gives the same
    // samples as one pass, so longer cascades go three sections at a time at most: four sections'
    // states and coefficients no longer fit the 16 vector registers, and their spills cost more
    // than a second pass.
    for (; count > 0;) {
        switch (count) {
        case 1: cascade<1>(sections, n, left, right); return;
        case 2: cascade<2>(sections, n, left, right); return;
        case 3: cascade<3>(sections, n, left, right); return;
        case 4: cascade<2>(sections, n, left, right), cascade<2>(sections + 2, n, left, right); return;
        default: cascade<3>(sections, n, left, right); sections += 3, count -= 3; break;
        }
    }
}

void Biquad::runTwoPairs(Biquad* const* sections, int32_t n, float* left, float* right, float* left2, float* right2) {
    cascade<4, 2>(sections, n, left, right, left2, right2);
}

void Biquad::processStereo(int32_t n, float rate, int32_t newType, double newFrequency, double newQ, double gainDb,
                           bool flag, float* l, float* r) {
    design(rate, newType, float(newFrequency), float(newQ), float(gainDb), flag ? 1 : 0);
    Biquad* self = this;
    runCascade(&self, 1, n, l, r);
}
