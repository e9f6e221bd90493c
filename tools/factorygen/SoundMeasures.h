#pragma once
// What a listener compares between renders, measured the way a mastering engineer would: the
// gated, K-weighted loudness of a whole render (ITU-R BS.1770-4), where its energy lies in
// frequency, how wide it is, and how two renders differ by sound. Shared by the factory tests
// and the factory sheet; everything is pure arithmetic on the samples.
#include <complex>
#include <vector>

#include "tools/factorygen/Audition.h"

namespace audition {

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a);

// Integrated loudness in LUFS of a stereo pair at rate Hz: both channels K-weighted (the head's
// high shelf and the low cut), mean squares over 400 ms blocks that overlap by 75 %, the blocks
// under -70 LUFS left out, then those more than 10 LU under the loudness of the rest.
// -200 when no block passes (silence, or a render shorter than one block).
double integratedLoudness(const float* left, const float* right, int frames, double rate);
double integratedLoudness(const Stereo& s);

// The measures of one render, kept so that renders need not be.
struct Heard {
    bool finite = true;
    double loudness = -200.0;     // LUFS
    double peakDb = -200.0;       // sample peak, dBFS
    double dc = 0.0;              // mean of both channels
    double sideToMidDb = -200.0;  // energy of (L - R) against (L + R), dB; -200 for a mono render
    std::vector<double> power;    // power spectrum of L + R (summed Hann frames), bin k at k * rate / kSpectrumSize
    std::vector<double> bandsDb;  // third-octave band levels of L + R, 31.5 Hz to 16 kHz, dB
    std::vector<double> sideBandsDb;  // the same of L - R
    std::vector<double> envelopeDb;   // level of both channels over 20 ms frames, dB
};
constexpr int kSpectrumSize = 8192;

Heard hear(const Stereo& s);

// The share (0..1) of the energy of L + R below hz (above: 1 minus it).
double shareBelow(const Heard& h, double hz);
// The spectral centroid of L + R, Hz.
double centroidHz(const Heard& h);

// How far apart two renders sound, whatever their levels: the mean absolute difference of their
// third-octave spectra plus that of their 20 ms level envelopes, each in dB against its own peak
// and floored 60 dB under it.
double soundDistance(const Heard& a, const Heard& b);

// How much a change of a control changes a render, in dB, at its own level: the largest of the
// loudness step, the mean absolute difference of the spectra of L + R and of L - R, and that of
// the level envelopes (all floored 60 dB under the louder render's peak).
double soundChange(const Heard& rest, const Heard& moved);

// The energy of a - b against that of a, dB (-300 for identical renders).
double differenceDb(const Stereo& a, const Stereo& b);

}  // namespace audition
