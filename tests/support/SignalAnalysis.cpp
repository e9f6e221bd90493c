/*
 * Measures finished sample spans; no function changes its input or keeps state between calls, so
 * they can run in any order. Samples are floats, but sums run in double so that long spans lose
 * little precision. Pitch is found three ways: by timing zero crossings, by matching the span
 * against a shifted copy of itself, or by searching for the strongest DFT amplitude, which calls
 * the single-frequency measurement over and over. The harmonic functions share one table walk
 * instead. Results that cannot be measured mostly come back as fixed values such as 0, -1 or -200
 * dB, which callers must tell from real readings.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvo::test {

double rms(std::span<const float> x) {
    if (x.empty()) return 0.0;
    double s = 0.0;
    for (float v : x) s += double(v) * v;
    return std::sqrt(s / double(x.size()));
}

double peak(std::span<const float> x) {
    double p = 0.0;
    // A NaN sample leaves p as it was, because the comparison inside std::max is false for it;
    // allFinite is the check that finds one.
    for (float v : x) p = std::max(p, std::fabs(double(v)));
    return p;
}

double mean(std::span<const float> x) {
    if (x.empty()) return 0.0;
    double s = 0.0;
    for (float v : x) s += v;
    return s / double(x.size());
}

// Only the numerator is guarded: b must be above 0.
double ratioDb(double a, double b) {
    if (a <= 0.0) return -200.0;
    return 20.0 * std::log10(a / b);
}

// x must hold at least as many samples as ref, and ref must not be silent, since its energy is the
// divisor.
double differenceDb(std::span<const float> x, std::span<const float> ref) {
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < ref.size(); ++i) {
        diff += (double(x[i]) - ref[i]) * (double(x[i]) - ref[i]);
        energy += double(ref[i]) * ref[i];
    }
    return 10.0 * std::log10(std::max(diff, 1e-30) / energy);
}

double frequencyByZeroCrossings(std::span<const float> x, double sampleRate) {
    double first = -1.0, last = -1.0;
    long count = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        // A sample of exactly 0 ends a crossing but cannot begin one, so a wave that touches 0 on
        // its way up is counted once.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // Share of the sample step at which the line between the two samples meets 0: from
            // -0.25 to 0.75 it is 0.25.
            double frac = double(-x[i - 1]) / (double(x[i]) - double(x[i - 1]));
            double t = double(i - 1) + frac;
            if (first < 0.0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    // n crossings enclose n - 1 periods: crossings at 10, 110 and 210 at 48000 Hz give 48000 x 2 /
    // 200 = 480 Hz.
    return sampleRate * double(count - 1) / (last - first);
}

double periodFrequency(std::span<const float> x, double sampleRate, double fMin, double fMax, double* match) {
    if (match) *match = 0.0;
    const auto lo = std::size_t(std::floor(sampleRate / fMax)), hi = std::size_t(std::ceil(sampleRate / fMin));
    // One lag beyond each end is read for the refinement, so lo - 1 must be at least 1 and lag hi
    // + 1 must still leave samples overlapping. At 48000 Hz with 100 to 1000 Hz, lags run from 48
    // to 480 and the span needs 483 samples.
    if (lo < 2 || hi + 2 >= x.size()) return 0.0;
    const auto correlation = [&](std::size_t lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t i = 0; i + lag < x.size(); ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        // Dividing by the energy of both overlapping parts keeps long lags, which overlap less,
        // comparable with short ones.
        return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    std::vector<double> r(hi + 2, 0.0);
    std::size_t best = lo;
    for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) r[lag] = correlation(lag);
    for (std::size_t lag = lo; lag <= hi; ++lag)
        if (r[lag] > r[best]) best = lag;
    if (r[best] <= 0.0) return 0.0;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double curve = a - 2.0 * b + c;
    // Vertex of the parabola through the three values around the peak. For 0.8, 1.0, 0.9 the curve
    // is -0.3 and the shift 0.17 samples towards the larger neighbour. A peak at the edge of the
    // range may not curve downwards and then stays unshifted.
    const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    if (match) *match = b;
    return sampleRate / (double(best) + shift);
}

double amplitudeAt(std::span<const float> x, double frequency, double sampleRate) {
    const std::size_t n = x.size();
    if (n < 2) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double win = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        re += win * x[i] * std::cos(w * double(i));
        im -= win * x[i] * std::sin(w * double(i));
        wsum += win;
    }
    // A real sine puts half its amplitude at the positive frequency, hence the 2; dividing by the
    // window's sum undoes its attenuation.
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

double dominantFrequency(std::span<const float> x, double sampleRate, double fMin, double fMax,
                         int steps) {
    double best = fMin, bestA = -1.0;
    // The grid is geometric, so its spacing is the same in relative terms at every pitch; fMin
    // must be above 0.
    const double ratio = std::pow(fMax / fMin, 1.0 / steps);
    double f = fMin;
    for (int i = 0; i <= steps; ++i, f *= ratio) {
        double a = amplitudeAt(x, f, sampleRate);
        if (a > bestA) bestA = a, best = f;
    }
    // The peak is taken to lie between the grid neighbours of the best point. Each pass below
    // keeps 0.618 of this bracket and reuses one of the two probes, so it costs a single new
    // amplitudeAt; 40 passes shrink it to some 4e-9 of its width.
    double lo = best / ratio, hi = best * ratio;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
    double fc = amplitudeAt(x, c, sampleRate), fd = amplitudeAt(x, d, sampleRate);
    for (int i = 0; i < 40; ++i) {
        if (fc > fd) {
            hi = d, d = c, fd = fc;
            c = hi - g * (hi - lo);
            fc = amplitudeAt(x, c, sampleRate);
        } else {
            lo = c, c = d, fc = fd;
            d = lo + g * (hi - lo);
            fd = amplitudeAt(x, d, sampleRate);
        }
    }
    return 0.5 * (lo + hi);
}

// Both harmonic routines read one cosine/sine table of the span's length, indexed by
// (h x cycles x i) mod n, so a table analysis costs no trigonometry per sample.
static void harmonicTables(std::size_t n, std::vector<double>& c, std::vector<double>& s) {
    c.resize(n);
    s.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double w = 2.0 * std::numbers::pi * double(i) / double(n);
        c[i] = std::cos(w);
        s[i] = std::sin(w);
    }
}

static double harmonicFromTables(std::span<const float> x, int h, int cycles,
                                 const std::vector<double>& c, const std::vector<double>& s) {
    const std::size_t n = x.size();
    // The remainder needs n above 0, which both callers ensure by returning early on an empty
    // span.
    const std::size_t step = (std::size_t(h) * std::size_t(cycles)) % n;
    double re = 0.0, im = 0.0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        re += x[i] * c[k];
        im += x[i] * s[k];
        k += step;
        // k and step are both below n, so one subtraction is enough to wrap. With n = 8 and step
        // 3, k goes 0, 3, 6, 1, 4, 7, 2, 5.
        if (k >= n) k -= n;
    }
    double scale = (h == 0) ? 1.0 / double(n) : 2.0 / double(n);
    return std::sqrt(re * re + im * im) * scale;
}

double harmonicAmplitude(std::span<const float> x, int h, int cycles) {
    if (x.empty()) return 0.0;
    std::vector<double> c, s;
    harmonicTables(x.size(), c, s);
    return harmonicFromTables(x, h, cycles, c, s);
}

std::vector<double> harmonicAmplitudes(std::span<const float> x, int maxHarmonic, int cycles) {
    std::vector<double> out(std::size_t(maxHarmonic) + 1, 0.0);
    if (x.empty()) return out;
    std::vector<double> c, s;
    harmonicTables(x.size(), c, s);
    for (int h = 0; h <= maxHarmonic; ++h) out[std::size_t(h)] = harmonicFromTables(x, h, cycles, c, s);
    return out;
}

bool allFinite(std::span<const float> x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

std::size_t countSubnormals(std::span<const float> x) {
    std::size_t c = 0;
    for (float v : x)
        if (std::fpclassify(v) == FP_SUBNORMAL) ++c;
    return c;
}

double stepAtNoteChangesDb(std::span<const float> left, std::span<const float> right, double sampleRate,
                           std::vector<int> noteStarts, int lastNoteEnd) {
    // Samples per 1 ms frame, rounded down: 44 at 44100 Hz. The rate must be at least 1000 Hz, or
    // the divisions by frame fail.
    const int frame = static_cast<int>(float(sampleRate) / 1000.0f);
    const int frames = static_cast<int>(std::min(left.size(), right.size())) / frame;
    std::vector<double> jump(size_t(frames), 0.0);
    for (int i = 1; i < frames * frame; ++i) {
        const double l = std::fabs(left[size_t(i)] - left[size_t(i - 1)]), r = std::fabs(right[size_t(i)] - right[size_t(i - 1)]);
        // A jump across a frame border counts for the later frame.
        jump[size_t(i / frame)] = std::max({jump[size_t(i / frame)], l, r});
    }
    std::vector<int> starts;
    int first = frames;
    for (int s : noteStarts) starts.push_back(s / frame), first = std::min(first, s / frame);
    const int last = lastNoteEnd / frame;
    std::sort(starts.begin(), starts.end());
    std::vector<double> steady;
    for (int f = first; f < std::min(last, frames); ++f)
        if (std::none_of(starts.begin(), starts.end(), [&](int start) { return std::abs(f - start) <= 5; })) steady.push_back(jump[size_t(f)]);
    if (steady.empty() || starts.size() < 2) return -200.0;
    std::sort(steady.begin(), steady.end());
    // With 200 steady frames this is entry 198 of the sorted jumps, so a few stray peaks do not
    // set the reference. The floor keeps silence from dividing by 0.
    const double usual = std::max(steady[steady.size() * 99 / 100], 1e-9);
    double worst = -200.0;
    // Starts at 1 because the first note has no note before it to change from. A jump of 0.1
    // against a usual 0.01 reads 20 dB.
    for (size_t n = 1; n < starts.size(); ++n)
        for (int f = std::max(0, starts[n] - 3); f <= starts[n] + 3 && f < frames; ++f)
            worst = std::max(worst, 20.0 * std::log10(std::max(jump[size_t(f)], 1e-12) / usual));
    return worst;
}

long firstAbove(std::span<const float> x, float threshold) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return long(i);
    return -1;
}

long lastAbove(std::span<const float> x, float threshold) {
    // The test comes before the decrement, so the body sees size - 1 down to 0 and an empty span
    // never enters it, although i is unsigned.
    for (std::size_t i = x.size(); i-- > 0;)
        if (std::fabs(x[i]) > threshold) return long(i);
    return -1;
}

}  // namespace zelvo::test
