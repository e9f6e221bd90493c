/*
 * Turns a stereo render into numbers and compares two such sets. hear gathers the measures of one
 * render in a Heard; the shares, centroid, distance and change are then computed from Heard alone,
 * so a render is analysed once and can be compared many times. Levels of silence are given as -200
 * dB instead of minus infinity, which keeps differences finite. Samples that are not finite are
 * left out or taken as zero, and hear clears its finite flag for them.
 */
#include "tools/factorygen/SoundMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace audition {

namespace {

// Transposed direct form II with coefficients already divided by a0. The state lives in z1 and z2,
// so each channel needs its own filter and must feed its samples in order.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double operator()(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K weighting at any rate, from their analog prototypes (at 48 kHz they give
// the standard's published coefficients): a +4 dB shelf above about 1.7 kHz (the head), then a
// second-order low cut at 38 Hz.
Biquad headShelf(double rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // The tangent corrects the frequency warping of the bilinear transform, so the corner stays at
    // f0 at any rate.
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    // The gain is 1 at 0 Hz and rises to vh, about 1.58, at half the sample rate.
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad lowCut(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    // The numerator 1, -2, 1 is zero at 0 Hz, so a constant offset adds nothing to the loudness.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

double db(double power) { return power > 0.0 ? 10.0 * std::log10(power) : -200.0; }


// Summed power spectra of Hann frames (half overlapping) of l + sign * r; a render shorter than
// one frame is zero-padded.
std::vector<double> powerSpectrum(const Stereo& s, double sign) {
    const int frames = static_cast<int>(s.left.size());
    std::vector<double> power(kSpectrumSize / 2, 0.0);
    std::vector<std::complex<double>> buf(kSpectrumSize);
    // The first frame always runs; later ones only if they fit completely, so a short tail is left
    // out. The spectra are summed and not averaged: twice the length adds about 3 dB, which
    // matters to soundChange because it compares the bands as they are.
    for (int start = 0; start == 0 || start + kSpectrumSize <= frames; start += kSpectrumSize / 2) {
        for (int i = 0; i < kSpectrumSize; ++i) {
            const int at = start + i;
            const double x = at < frames ? double(s.left[size_t(at)]) + sign * double(s.right[size_t(at)]) : 0.0;
            buf[size_t(i)] = std::isfinite(x) ? x * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSpectrumSize)) : 0.0;
        }
        fft(buf);
        for (int k = 0; k < kSpectrumSize / 2; ++k) power[size_t(k)] += std::norm(buf[size_t(k)]);
    }
    return power;
}

// Third-octave bands centred on 10^(n/10) Hz, 31.5 Hz to 16 kHz.
std::vector<double> thirdOctaves(const std::vector<double>& power) {
    std::vector<double> bands;
    const double binHz = kRate / kSpectrumSize;
    for (int n = 15; n <= 42; ++n) {
        const double centre = std::pow(10.0, n / 10.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        // Bin 0 is left out, and a band too narrow to hold a bin comes out at -200 dB.
        for (int k = std::max(1, int(std::ceil(lo / binHz))); k < int(power.size()) && k * binHz < hi; ++k) sum += power[size_t(k)];
        bands.push_back(db(sum));
    }
    return bands;
}

double maxOf(const std::vector<double>& v) { return v.empty() ? -200.0 : *std::max_element(v.begin(), v.end()); }

// Mean absolute difference of two level curves, each value floored at floorA / floorB.
double meanDifference(const std::vector<double>& a, const std::vector<double>& b, double floorA, double floorB) {
    // The shorter curve is continued at -200, which the floor lifts to a height of 0. With a floor
    // of -60, a value of -20 against a missing one counts as 40 dB.
    const size_t n = std::max(a.size(), b.size());
    if (n == 0) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double x = std::max(i < a.size() ? a[i] : -200.0, floorA) - floorA;
        const double y = std::max(i < b.size() ? b[i] : -200.0, floorB) - floorB;
        sum += std::fabs(x - y);
    }
    return sum / double(n);
}

}  // namespace

// Forward transform in place, without scaling; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const int n = static_cast<int>(a.size());
    // Sorts the input into bit-reversed order, with j counting from the top bit down: for n = 8,
    // index 1 goes to 4 and 3 to 6. The test i < j swaps each pair once and not back again.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[size_t(i)], a[size_t(j)]);
    }
    // Joins transforms of half the length into longer ones, from pairs up to the whole size.
    for (int len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2.0 * M_PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (int k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[size_t(i + k)], v = a[size_t(i + k + len / 2)] * w;
                a[size_t(i + k)] = u + v;
                a[size_t(i + k + len / 2)] = u - v;
            }
        }
    }
}

double integratedLoudness(const float* left, const float* right, int frames, double rate) {
    // At 48 kHz a block is 19200 frames and a hop 4800. Anything shorter than one block has no
    // loudness and returns -200.
    const int block = int(std::lround(0.4 * rate)), hop = block / 4;
    if (frames < block) return -200.0;
    // The K-weighted square of both channels, summed over each 100 ms hop; a block is four hops.
    Biquad shelves[2] = {headShelf(rate), headShelf(rate)};
    Biquad cuts[2] = {lowCut(rate), lowCut(rate)};
    std::vector<double> hops;
    double sum = 0.0;
    for (int i = 0; i < frames; ++i) {
        const float* channel[2] = {left, right};
        for (int c = 0; c < 2; ++c) {
            const double x = channel[c][i];
            // A single NaN would stay in the filter state and spoil everything after it, so it
            // goes in as 0.
            const double y = cuts[c](shelves[c](std::isfinite(x) ? x : 0.0));
            sum += y * y;
        }
        if ((i + 1) % hop == 0) hops.push_back(sum), sum = 0.0;
    }
    std::vector<double> blocks;   // mean square of each block, channels summed
    // Each block shares three hops with the one before; ten hops give seven blocks.
    for (size_t h = 3; h < hops.size(); ++h) blocks.push_back((hops[h - 3] + hops[h - 2] + hops[h - 1] + hops[h]) / (4.0 * hop));
    auto loudness = [](double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; };
    // Averages energies, not decibels, and returns 0 when no block passes the gate.
    auto gatedMean = [&](double gate) {
        double total = 0.0;
        int count = 0;
        for (double z : blocks)
            if (loudness(z) > gate) total += z, ++count;
        return count > 0 ? total / count : 0.0;
    };
    // The first pass drops blocks at or below -70 LUFS, the second those 10 LU or more below that
    // mean. A first mean of -20 sets the gate at -30, one of -65 leaves it at -70.
    const double absolute = gatedMean(-70.0);
    if (!(absolute > 0.0)) return -200.0;
    // The relative gate applies on top of the absolute one.
    return loudness(gatedMean(std::max(-70.0, loudness(absolute) - 10.0)));
}

double integratedLoudness(const Stereo& s) {
    return integratedLoudness(s.left.data(), s.right.data(), int(std::min(s.left.size(), s.right.size())), kRate);
}

Heard hear(const Stereo& s) {
    Heard h;
    const int frames = static_cast<int>(std::min(s.left.size(), s.right.size()));
    h.loudness = integratedLoudness(s);
    double sum = 0.0, peak = 0.0, mid = 0.0, side = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double l = s.left[size_t(i)], r = s.right[size_t(i)];
        if (!std::isfinite(l) || !std::isfinite(r)) {
            h.finite = false;
            continue;
        }
        sum += l + r;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }
    h.dc = frames > 0 ? sum / (2.0 * frames) : 0.0;
    h.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -200.0;
    // Side energy at a tenth of the mid's reads -10 dB; a mono render has no side and reads -200.
    h.sideToMidDb = side > 0.0 && mid > 0.0 ? 10.0 * std::log10(side / mid) : -200.0;
    h.power = powerSpectrum(s, 1.0);
    h.bandsDb = thirdOctaves(h.power);
    h.sideBandsDb = thirdOctaves(powerSpectrum(s, -1.0));
    const int frame = int(std::lround(0.02 * kRate));
    // Frames of 20 ms, of which an incomplete last one is dropped.
    for (int start = 0; start + frame <= frames; start += frame) {
        double e = 0.0;
        for (int i = start; i < start + frame; ++i) {
            const double l = s.left[size_t(i)], r = s.right[size_t(i)];
            if (std::isfinite(l) && std::isfinite(r)) e += l * l + r * r;
        }
        h.envelopeDb.push_back(db(e / (2.0 * frame)));
    }
    return h;
}

double shareBelow(const Heard& h, double hz) {
    double below = 0.0, total = 0.0;
    // Starts at bin 1 so that a DC offset doesn't count as bass.
    for (size_t k = 1; k < h.power.size(); ++k) {
        total += h.power[k];
        if (double(k) * kRate / kSpectrumSize < hz) below += h.power[k];
    }
    return total > 0.0 ? below / total : 0.0;
}

// The mean frequency weighted by power: equal power at 500 Hz and 1500 Hz gives 1000 Hz. Silence
// gives 0.
double centroidHz(const Heard& h) {
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < h.power.size(); ++k) {
        weighted += h.power[k] * double(k) * kRate / kSpectrumSize;
        total += h.power[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Each render is measured from 60 dB below its own maximum, so overall level cancels out: a copy 6
// dB quieter is at a distance of about 0.
double soundDistance(const Heard& a, const Heard& b) {
    const double spectra = meanDifference(a.bandsDb, b.bandsDb, maxOf(a.bandsDb) - 60.0, maxOf(b.bandsDb) - 60.0);
    const double envelopes = meanDifference(a.envelopeDb, b.envelopeDb, maxOf(a.envelopeDb) - 60.0, maxOf(b.envelopeDb) - 60.0);
    return spectra + envelopes;
}

// Here both renders share one floor, taken from the louder, so a change of level does count. The
// side bands use the floor of the l + r bands, which keeps faint side content from weighing in.
// Taking the largest of the four lets a change in one respect show undiluted.
double soundChange(const Heard& rest, const Heard& moved) {
    const double bandFloor = std::max(maxOf(rest.bandsDb), maxOf(moved.bandsDb)) - 60.0;
    const double envelopeFloor = std::max(maxOf(rest.envelopeDb), maxOf(moved.envelopeDb)) - 60.0;
    return std::max({std::fabs(moved.loudness - rest.loudness), meanDifference(rest.bandsDb, moved.bandsDb, bandFloor, bandFloor),
                     meanDifference(rest.sideBandsDb, moved.sideBandsDb, bandFloor, bandFloor),
                     meanDifference(rest.envelopeDb, moved.envelopeDb, envelopeFloor, envelopeFloor)});
}

// Relative to the energy of a, so the order of the arguments matters; a difference of a tenth of
// the amplitude gives -20 dB. Only the length of a is compared, with missing samples of b taken as
// 0. Identical renders give -300, and a silent a against a sounding b gives 300.
double differenceDb(const Stereo& a, const Stereo& b) {
    double energy = 0.0, difference = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i) {
        const double l = i < b.left.size() ? b.left[i] : 0.0, r = i < b.right.size() ? b.right[i] : 0.0;
        energy += double(a.left[i]) * a.left[i] + double(a.right[i]) * a.right[i];
        difference += (a.left[i] - l) * (a.left[i] - l) + (a.right[i] - r) * (a.right[i] - r);
    }
    if (difference <= 0.0) return -300.0;
    return energy > 0.0 ? 10.0 * std::log10(difference / energy) : 300.0;
}

}  // namespace audition
