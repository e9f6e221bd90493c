#include "engine/osc/Wavetables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr int N = Wavetables::kPoints;
constexpr double kPi = std::numbers::pi;

// In-place radix-2 FFT of one size; sign -1 analyses, +1 synthesises (no 1/N scaling). The
// twiddle factors are computed once per size.
class Fft {
public:
    explicit Fft(int n) : n_(n), twiddle_(std::size_t(n / 2)) {
        for (int k = 0; k < n / 2; ++k) twiddle_[std::size_t(k)] = std::polar(1.0, -2.0 * kPi * k / n);
    }
    void run(std::vector<Complex>& x, int sign) const {
        const int n = n_;
        for (int i = 1, j = 0; i < n; ++i) {
            int bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(x[std::size_t(i)], x[std::size_t(j)]);
        }
        for (int len = 2; len <= n; len <<= 1) {
            const int step = n / len;
            for (int i = 0; i < n; i += len) {
                for (int k = 0; k < len / 2; ++k) {
                    const Complex t0 = twiddle_[std::size_t(k * step)];
                    const Complex w = sign < 0 ? t0 : std::conj(t0);
                    Complex& a = x[std::size_t(i + k)];
                    Complex& b = x[std::size_t(i + k + len / 2)];
                    const Complex t = b * w;
                    b = a - t;
                    a += t;
                }
            }
        }
    }

private:
    int n_;
    std::vector<Complex> twiddle_;
};

const Fft& tableFft() {
    static const Fft fft(N);
    return fft;
}

// Fourier coefficients of one cycle: value(x) = sum a[h] cos(2 pi h x / N) + b[h] sin(...).
struct Spectrum {
    std::vector<double> a, b;
    explicit Spectrum(int harmonics) : a(std::size_t(harmonics) + 1, 0.0), b(std::size_t(harmonics) + 1, 0.0) {}
};

void storeValues(const std::vector<Complex>& x, bool imaginary, float* table) {
    for (int j = 0; j < N; ++j) table[j] = float(imaginary ? x[std::size_t(j)].imag() : x[std::size_t(j)].real());
    table[N] = table[0];
    std::fill(table + N + 1, table + Wavetables::kTableStride, 0.0f);
}

// Writes the tables of two series (each truncated to harmonics 1..limit and
// scaled by its gain) with one transform: the first as the real part, the second as the
// imaginary part of a spectrum made Hermitian for each.
void synthesisePair(const Spectrum& s1, int limit1, double gain1, float* table1, const Spectrum& s2, int limit2,
                    double gain2, float* table2) {
    std::vector<Complex> z(N, Complex(0.0, 0.0));
    auto add = [&](const Spectrum& s, int limit, double gain, Complex unit) {
        for (int h = 1; h <= limit; ++h) {
            const Complex c = Complex(s.a[std::size_t(h)], -s.b[std::size_t(h)]) * (gain * 0.5);
            z[std::size_t(h)] += unit * c;
            z[std::size_t(N - h)] += unit * std::conj(c);
        }
    };
    add(s1, limit1, gain1, Complex(1.0, 0.0));
    add(s2, limit2, gain2, Complex(0.0, 1.0));
    tableFft().run(z, +1);
    storeValues(z, false, table1);
    storeValues(z, true, table2);
}

double seriesPeak(const Spectrum& s, int limit) {
    std::vector<Complex> x(N, Complex(0.0, 0.0));
    for (int h = 1; h <= limit; ++h) x[std::size_t(h)] = Complex(s.a[std::size_t(h)], -s.b[std::size_t(h)]);
    tableFft().run(x, +1);
    double p = 0.0;
    for (const Complex& v : x) p = std::max(p, std::fabs(v.real()));
    return p;
}

// ---------------------------------------------------------------------------------------
// The designed waves. Each is a source shape (a time-domain cycle or an additive recipe)
// shaped by a spectral tilt and up to two formant bumps, then scaled to a peak of 1.

enum class Shape {
    Fixed,     // "Sin" and "Tri": exact series, not rescaled
    Additive,  // b[h] = -h^-p1, even harmonics times p2 (a filtered saw / square family)
    Pulse,     // pulse of width p1
    TriSine,   // sine plus p1 times the triangle's upper harmonics
    ParaArc,   // parabolic arc over the first p1 of the cycle; p2 = 1 adds the negative arc
    Ramp,      // t^p1 over the cycle (a curved ramp)
    Struck,    // string struck or plucked at position p1: |sin(pi h p1)| / h
    Partials,  // explicit harmonic list number p1 (organ registrations, intervals)
    Fm,        // sin(2 pi t + p1 sin(2 pi p2 t))
    Stepped,   // sine (p2 = 0) or ramp (p2 = 1) quantised to p1 steps
    SyncSaw,   // ramp restarted at every cycle, running at p1 times the cycle rate
    Squares,   // two squares at ratios p1 and p2 over a square at the fundamental
};

struct WaveRecipe {
    const char* name;
    Shape shape;
    double p1, p2;
    double tilt;          // extra amplitude factor h^-tilt
    double f1, w1, g1;    // formant 1: centre (harmonic number), width (harmonics), gain
    double f2, w2, g2;    // formant 2
};

// Vowel formants are placed for a sung fundamental near 130 Hz (Vocal_6 near 220 Hz).
const WaveRecipe kRecipes[Wavetables::kWaves] = {
    // name        shape              p1    p2    tilt  f1    w1   g1    f2    w2   g2
    {"Sin",       Shape::Fixed,       0,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Tri",       Shape::Fixed,       1,    0,    0,    0,    0,   0,    0,    0,   0},
    {"TriSine",   Shape::TriSine,     0.5,  0,    0,    0,    0,   0,    0,    0,   0},
    {"Para_1",    Shape::ParaArc,     0.5,  1,    0,    0,    0,   0,    0,    0,   0},
    {"Para_2",    Shape::ParaArc,     1.0,  0,    0,    0,    0,   0,    0,    0,   0},
    {"Para_3",    Shape::Ramp,        2.0,  0,    0,    0,    0,   0,    0,    0,   0},
    {"Para_4",    Shape::ParaArc,     0.25, 0,    0,    0,    0,   0,    0,    0,   0},
    {"Bass_1",    Shape::Additive,    1.8,  1,    0,    0,    0,   0,    0,    0,   0},
    {"Bass_2",    Shape::Additive,    1.5,  0.1,  0,    0,    0,   0,    0,    0,   0},
    {"Bass_3",    Shape::Pulse,       0.3,  0,    0.8,  0,    0,   0,    0,    0,   0},
    {"Bass_4",    Shape::Additive,    1.2,  1,    0,    4,    1.5, 3,    0,    0,   0},
    {"Piano_A1",  Shape::Struck,      1/7., 0,    0.4,  0,    0,   0,    0,    0,   0},
    {"Piano_A2",  Shape::Struck,      1/8., 0,    0.6,  0,    0,   0,    0,    0,   0},
    {"Piano_A3",  Shape::Struck,      1/9., 0,    0.2,  0,    0,   0,    0,    0,   0},
    {"Piano_A4",  Shape::Struck,      1/5., 0,    0.8,  0,    0,   0,    0,    0,   0},
    {"Violin_1",  Shape::Additive,    1.0,  1,    0,    3,    1.5, 2,    8,    3,   1.5},
    {"Violin_2",  Shape::Additive,    1.0,  1,    0,    2,    1,   2.5,  6,    2.5, 2},
    {"Violin_3",  Shape::Additive,    0.7,  1,    0,    10,   4,   2,    0,    0,   0},
    {"Oboe",      Shape::Additive,    1.3,  1,    0,    3.5,  1,   6,    8,    2,   2},
    {"Sitar",     Shape::Additive,    0.6,  1,    0,    14,   4,   3,    0,    0,   0},
    {"Bayan_1",   Shape::Pulse,       0.2,  0,    0.3,  0,    0,   0,    0,    0,   0},
    {"Bayan_2",   Shape::Pulse,       0.35, 0,    0.2,  6,    2,   2,    0,    0,   0},
    {"Guitar_1",  Shape::Struck,      0.2,  0,    0.6,  0,    0,   0,    0,    0,   0},
    {"Guitar_2",  Shape::Struck,      0.12, 0,    0.8,  0,    0,   0,    0,    0,   0},
    {"Guitar_3",  Shape::Struck,      0.3,  0,    0.4,  0,    0,   0,    0,    0,   0},
    {"Organ_1",   Shape::Partials,    0,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Organ_2",   Shape::Partials,    1,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Organ_3",   Shape::Partials,    2,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Brass_1",   Shape::Additive,    0.9,  1,    0,    5,    3,   3,    0,    0,   0},
    {"Brass_2",   Shape::Additive,    0.7,  1,    0,    8,    4,   4,    0,    0,   0},
    {"Vocal_1",   Shape::Additive,    1.5,  1,    0,    5.6,  0.8, 20,   8.4,  1,   12},
    {"Vocal_2",   Shape::Additive,    1.5,  1,    0,    4.1,  0.8, 20,   14.2, 1.2, 16},
    {"Vocal_3",   Shape::Additive,    1.5,  1,    0,    2.1,  0.7, 20,   17.6, 1.4, 24},
    {"Vocal_4",   Shape::Additive,    1.5,  1,    0,    4.4,  0.8, 12,   6.5,  0.8, 8},
    {"Vocal_5",   Shape::Additive,    1.5,  1,    0,    2.3,  0.7, 20,   6.7,  0.8, 10},
    {"Vocal_6",   Shape::Additive,    1.5,  1,    0,    3.9,  0.7, 12,   5.5,  0.7, 8},
    {"Robo_1",    Shape::Stepped,     4,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Robo_2",    Shape::Fm,          3,    7,    0,    0,    0,   0,    0,    0,   0},
    {"Robo_3",    Shape::Stepped,     8,    1,    0,    0,    0,   0,    0,    0,   0},
    {"Synth_1",   Shape::Pulse,       0.25, 0,    0,    0,    0,   0,    0,    0,   0},
    {"Synth_2",   Shape::SyncSaw,     2.5,  0,    0,    0,    0,   0,    0,    0,   0},
    {"Synth_3",   Shape::Additive,    1.0,  1,    0,    12,   1,   8,    0,    0,   0},
    {"Inter_1",   Shape::Partials,    3,    0,    0,    0,    0,   0,    0,    0,   0},
    {"Inter_2",   Shape::Partials,    4,    0,    0,    0,    0,   0,    0,    0,   0},
    {"FM_1",      Shape::Fm,          1.5,  1,    0,    0,    0,   0,    0,    0,   0},
    {"FM_2",      Shape::Fm,          2.5,  2,    0,    0,    0,   0,    0,    0,   0},
    {"FM_3",      Shape::Fm,          4,    3,    0,    0,    0,   0,    0,    0,   0},
    {"Alarm_1",   Shape::Squares,     6,    8,    0,    0,    0,   0,    0,    0,   0},
    {"Alarm_2",   Shape::Squares,     4,    5,    0,    0,    0,   0,    0,    0,   0},
};

// Harmonic lists (harmonic number, amplitude) of the Partials shape, cosine phase.
struct Partial {
    int harmonic;
    double amplitude;
};
const std::vector<Partial> kPartialLists[] = {
    {{1, 1.0}, {2, 1.0}, {3, 1.0}},                                                      // Organ_1: three lower drawbars
    {{1, 1.0}, {2, 0.9}, {3, 0.8}, {4, 0.8}, {6, 0.7}, {8, 0.6}, {10, 0.5}, {12, 0.45}, {16, 0.4}},  // Organ_2: full
    {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 0.9}, {6, 0.5}},                                  // Organ_3: with percussion
    {{1, 1.0}, {2, 0.7}, {3, 0.8}, {6, 0.4}},                                            // Inter_1: root and fifth
    {{1, 1.0}, {4, 0.8}, {5, 0.8}, {6, 0.8}},                                            // Inter_2: major triad above
};

double frac(double x) { return x - std::floor(x); }
double square(double t) { return frac(t) < 0.5 ? 1.0 : -1.0; }

// One cycle of a time-domain shape at t in [0, 1).
double shapeValue(const WaveRecipe& r, double t) {
    switch (r.shape) {
    case Shape::Pulse: return t < r.p1 ? 1.0 : -1.0;
    case Shape::ParaArc: {
        if (t < r.p1) {
            double u = t / r.p1;
            return 4.0 * u * (1.0 - u);
        }
        if (r.p2 == 0.0) return 0.0;
        double u = (t - r.p1) / (1.0 - r.p1);
        return -4.0 * u * (1.0 - u);
    }
    case Shape::Ramp: return std::pow(t, r.p1);
    case Shape::Fm: return std::sin(2.0 * kPi * t + r.p1 * std::sin(2.0 * kPi * r.p2 * t));
    case Shape::Stepped: {
        double v = r.p2 == 0.0 ? std::sin(2.0 * kPi * t) : 2.0 * t - 1.0;
        return std::round(v * r.p1) / r.p1;
    }
    case Shape::SyncSaw: return 2.0 * frac(r.p1 * t) - 1.0;
    case Shape::Squares: return 0.35 * square(t) + 0.5 * square(r.p1 * t) + 0.5 * square(r.p2 * t);
    default: return 0.0;
    }
}

Spectrum analyseShape(const WaveRecipe& r) {
    // Sampled at 8 times the table length so that aliasing of the discontinuous shapes
    // stays far below the 128 harmonics kept.
    constexpr int over = 8;
    std::vector<Complex> x(std::size_t(N) * over);
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = shapeValue(r, (double(j) + 0.5) / double(x.size()));
    static const Fft analysis(N * over);
    analysis.run(x, -1);
    Spectrum s(Wavetables::kMaxHarmonic);
    const double scale = 2.0 / double(x.size());
    for (int h = 1; h <= Wavetables::kMaxHarmonic; ++h) {
        // Undo the half-sample offset of the sampling grid.
        Complex c = x[std::size_t(h)] * std::polar(1.0, -kPi * h / double(x.size()));
        s.a[std::size_t(h)] = c.real() * scale;
        s.b[std::size_t(h)] = -c.imag() * scale;
    }
    return s;
}

Spectrum recipeSpectrum(const WaveRecipe& r) {
    constexpr int H = Wavetables::kMaxHarmonic;
    Spectrum s(H);
    switch (r.shape) {
    case Shape::Fixed:
        if (r.p1 == 0.0) {
            s.b[1] = 1.0;
        } else {
            for (int h = 1; h <= 127; h += 2)
                s.b[std::size_t(h)] = (8.0 / (kPi * kPi)) * (((h - 1) / 2) % 2 ? -1.0 : 1.0) / (double(h) * h);
        }
        return s;
    case Shape::Additive:
        for (int h = 1; h <= H; ++h) s.b[std::size_t(h)] = -std::pow(double(h), -r.p1) * (h % 2 ? 1.0 : r.p2);
        break;
    case Shape::TriSine:
        s.b[1] = 1.0;
        for (int h = 3; h <= 127; h += 2)
            s.b[std::size_t(h)] = r.p1 * (8.0 / (kPi * kPi)) * (((h - 1) / 2) % 2 ? -1.0 : 1.0) / (double(h) * h);
        break;
    case Shape::Struck:
        for (int h = 1; h <= H; ++h)
            s.b[std::size_t(h)] = (h % 2 ? 1.0 : -1.0) * std::fabs(std::sin(kPi * h * r.p1)) / h;
        break;
    case Shape::Partials:
        for (const Partial& p : kPartialLists[int(r.p1)]) s.a[std::size_t(p.harmonic)] = p.amplitude;
        break;
    default: s = analyseShape(r); break;
    }
    for (int h = 1; h <= H; ++h) {
        double g = std::pow(double(h), -r.tilt);
        if (r.w1 > 0.0) g *= 1.0 + r.g1 * std::exp(-0.5 * std::pow((h - r.f1) / r.w1, 2.0));
        if (r.w2 > 0.0) g *= 1.0 + r.g2 * std::exp(-0.5 * std::pow((h - r.f2) / r.w2, 2.0));
        s.a[std::size_t(h)] *= g;
        s.b[std::size_t(h)] *= g;
    }
    return s;
}

void buildWaves(float* data) {
    for (int w = 0; w < Wavetables::kWaves; ++w) {
        const WaveRecipe& r = kRecipes[w];
        const Spectrum s = recipeSpectrum(r);
        const double gain = r.shape == Shape::Fixed ? 1.0 : 1.0 / seriesPeak(s, Wavetables::kMaxHarmonic);
        float* set = data + std::size_t(w) * Wavetables::kLevels * Wavetables::kTableStride;
        for (int k = 0; k < Wavetables::kLevels; k += 2)
            synthesisePair(s, Wavetables::kMaxHarmonic >> k, gain, set + std::size_t(k) * Wavetables::kTableStride, s,
                           Wavetables::kMaxHarmonic >> (k + 1), gain, set + std::size_t(k + 1) * Wavetables::kTableStride);
    }
}

// Sawtooth table of note n: a rising ramp (harmonic h at -0.4175 / h, sine phase) with every
// harmonic below half of 44100 Hz, the top eighth of them rolled off with a raised cosine.
// Above note 108 the fundamental grows towards 0.5, so table 127 is -0.5 sin.
void buildSaws(float* data) {
    constexpr double kAmplitude = 0.4175;
    constexpr int kMaxSawHarmonic = N / 2 - 1;
    auto spectrum = [&](int n, int& count) {
        const double f0 = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        count = std::clamp(int(22050.0 / f0), 1, kMaxSawHarmonic);
        const int rollStart = count - count / 8;
        Spectrum s(count);
        for (int h = 1; h <= count; ++h) {
            double g = 1.0;
            if (h > rollStart) g = 0.5 + 0.5 * std::cos(kPi * (h - rollStart) / double(count - rollStart + 1));
            s.b[std::size_t(h)] = -kAmplitude * g / h;
        }
        if (n > 108) s.b[1] = -(kAmplitude + (0.5 - kAmplitude) * (n - 108) / 19.0);
        return s;
    };
    float* saws = data + std::size_t(Wavetables::kWaves) * Wavetables::kLevels * Wavetables::kTableStride;
    for (int n = 0; n < Wavetables::kSawTables; n += 2) {
        int c1 = 0, c2 = 0;
        const Spectrum s1 = spectrum(n, c1), s2 = spectrum(n + 1, c2);
        synthesisePair(s1, c1, 1.0, saws + std::size_t(n) * Wavetables::kTableStride, s2, c2, 1.0,
                       saws + std::size_t(n + 1) * Wavetables::kTableStride);
    }
}

constexpr Wavetables::BandLimit makeBandLimit(int n) {
    if (n < 48) return {0, 0, 0.0f};
    if (n >= 120) return {7, 0, 0.0f};
    const int a = (n - 48) / 12 + 1;
    return {a, a - 1, float(12 - (n - 48) % 12) / 12.0f};
}

// Built at compile time, so the audio thread's first look-up needs no initialisation guard.
struct BandLimitTable {
    Wavetables::BandLimit rows[128] = {};
    constexpr BandLimitTable() {
        for (int n = 0; n < 128; ++n) rows[n] = makeBandLimit(n);
    }
};
constexpr BandLimitTable kBandLimits;

}  // namespace

void Wavetables::design(float* data) {
    buildWaves(data);
    buildSaws(data);
}

const Wavetables::BandLimit& Wavetables::bandLimit(int note) { return kBandLimits.rows[std::clamp(note, 0, 127)]; }

const char* Wavetables::waveName(int wave) { return kRecipes[std::clamp(wave, 0, kWaves - 1)].name; }
