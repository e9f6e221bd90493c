#include "engine/filter/ShaperFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/PitchTables.h"
#include "engine/filter/FilterRowKernels.h"

namespace shaper {

void designFir(float (&h)[ShaperState::kTaps]) {
    constexpr int n = ShaperState::kTaps;
    constexpr double fc = 0.0625;
    constexpr double centre = (n - 1) / 2.0;  // 7.5: no tap sits on the centre
    const double pi = std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        const double t = i - centre;
        const double sinc = std::sin(2.0 * pi * fc * t) / (pi * t);
        const double window = 0.54 - 0.46 * std::cos(2.0 * pi * i / (n - 1));
        h[i] = float(sinc * window);
    }
}

}  // namespace shaper

ShaperState::ShaperState() { shaper::designFir(h); }

namespace {

enum Mode { Saturate = 0, Foldback = 1 };

constexpr float kOutputScale = 0.0425f;

// The soft clipper; the sine folder is filterrowkernels::foldback.
inline float saturate(float y) {
    y = std::clamp(y, -1.0f, 1.0f);
    return 1.5f * (y - y * y * y * 0.33333334f);
}

constexpr int kTaps = ShaperState::kTaps;
constexpr int kChunkFrames = 64;
constexpr int kChunkSubs = 4 * kChunkFrames;  // the FIR runs at four times the frame rate

// Tone filter coefficients for the cutoff c: a sets the high-pass corner, b the low-pass one.
struct Tone {
    float a, b;
};

Tone tone(float c, float inverseRate) {
    // A corner above half the rate (20 kHz at a low rate) passes everything: coefficient 1.
    auto coefficient = [inverseRate](float hz) { return halfSine(std::min(hz * inverseRate, 0.5f)); };
    auto corner = [](float x) { return filterTableRead(cutoffFrequencyTable.data(), 120, x); };
    if (c <= 0.5f) return {coefficient(20.0f), coefficient(corner(2.0f * c))};
    return {coefficient(corner(2.0f * c - 1.0f)), coefficient(20000.0f)};
}

inline float toneTick(float v, float& low, float& band, const Tone& t) {
    low += (v - low) * t.a;
    band += ((v - low) - band) * t.b;
    return band;
}

// Everything but the tone filter: the rows outLeft and outRight get the shaped signal, calcCut2
// and calcCut the tone filter's a and b per frame (the first frame's alone when the cutoff holds
// still: returns true).
template <int M>
bool driveRows(ShaperState& st, const FilterKernelIO& io) {
    // The line as a flat run: the last kTaps values written, then this chunk's.
    alignas(64) float lineL[kTaps + kChunkSubs];
    alignas(64) float lineR[kTaps + kChunkSubs];
    alignas(64) float firL[kChunkSubs];
    alignas(64) float firR[kChunkSubs];
    for (int j = 1; j <= kTaps; ++j) {
        lineL[kTaps - j] = st.lineLeft[(st.position - j) & (kTaps - 1)];
        lineR[kTaps - j] = st.lineRight[(st.position - j) & (kTaps - 1)];
    }
    for (int start = 0; start < io.n; start += kChunkFrames) {
        const int m = std::min(kChunkFrames, io.n - start);
        for (int i = 0; i < m; ++i) {
            const float q = io.resonance[start + i];
            const float drive = M == Saturate ? 40.0f * q + 5.0f : 20.0f * q + 5.0f;
            const float xl = drive * io.inLeft[start + i], xr = drive * io.inRight[start + i];
            for (int it = 0; it < 4; ++it) lineL[kTaps + 4 * i + it] = xl, lineR[kTaps + 4 * i + it] = xr;
        }
        // The FIR at this chunk's sub-samples, the line's last kTaps values before them.
        filterrowkernels::fir(st.h, kTaps, lineL + kTaps, 4 * m, firL);
        filterrowkernels::fir(st.h, kTaps, lineR + kTaps, 4 * m, firR);
        // Every sub-sample shaped first, then each frame's four summed in order.
        if constexpr (M == Foldback) {
            filterrowkernels::foldback(firL, 4 * m);
            filterrowkernels::foldback(firR, 4 * m);
        } else {
            for (int k = 0; k < 4 * m; ++k) firL[k] = saturate(firL[k]), firR[k] = saturate(firR[k]);
        }
        for (int i = 0; i < m; ++i) {
            float accL = 0.0f, accR = 0.0f;
            for (int it = 0; it < 4; ++it) {
                accL += firL[4 * i + it];
                accR += firR[4 * i + it];
            }
            io.outLeft[start + i] = accL * kOutputScale;
            io.outRight[start + i] = accR * kOutputScale;
        }
        std::copy(lineL + 4 * m, lineL + 4 * m + kTaps, lineL);
        std::copy(lineR + 4 * m, lineR + 4 * m + kTaps, lineR);
    }
    st.position = (st.position + 4 * io.n) & (kTaps - 1);
    for (int j = 1; j <= kTaps; ++j) {
        st.lineLeft[(st.position - j) & (kTaps - 1)] = lineL[kTaps - j];
        st.lineRight[(st.position - j) & (kTaps - 1)] = lineR[kTaps - j];
    }
    const float* c = io.cutoff;
    int moved = 0;  // no early exit, so that the compiler compares a vector at a time
    for (int i = 1; i < io.n; ++i) moved += int(c[i] != c[0]);
    const bool held = moved == 0;
    const float inverseRate = 1.0f / float(io.sampleRate);
    float lastC = -1.0f;
    Tone t{};
    for (int i = 0; i < (held ? std::min(io.n, 1) : io.n); ++i) {
        if (c[i] != lastC) t = tone(c[i], inverseRate), lastC = c[i];
        io.calcCut2[i] = t.a, io.calcCut[i] = t.b;
    }
    return held;
}

// The tone filter over the rows driveRows() left, in place.
void toneRows(ShaperState& st, const FilterKernelIO& io, bool held) {
    // The state in locals: the output stores could alias it, and a round trip through memory
    // would lengthen every frame's recursion.
    float lowL = st.lowLeft, bandL = st.bandLeft, lowR = st.lowRight, bandR = st.bandRight;
    for (int i = 0; i < io.n; ++i) {
        const int at = held ? 0 : i;
        const Tone t{io.calcCut2[at], io.calcCut[at]};
        io.outLeft[i] = toneTick(io.outLeft[i], lowL, bandL, t);
        io.outRight[i] = toneTick(io.outRight[i], lowR, bandR, t);
    }
    st.lowLeft = lowL, st.bandLeft = bandL, st.lowRight = lowR, st.bandRight = bandR;
}

// Frames [from, to) of the block.
FilterKernelIO span(const FilterKernelIO& io, int from, int to) {
    auto at = [from](auto* row) { return row ? row + from : row; };
    FilterKernelIO s = io;
    s.n = to - from;
    s.silentAt = -1;
    s.retrig = at(io.retrig);
    s.inLeft = at(io.inLeft), s.inRight = at(io.inRight), s.outLeft = at(io.outLeft), s.outRight = at(io.outRight);
    s.calcCut = at(io.calcCut), s.calcCut2 = at(io.calcCut2), s.calcRes = at(io.calcRes), s.calcRes2 = at(io.calcRes2);
    s.cutoff = at(io.cutoff), s.resonance = at(io.resonance);
    return s;
}

// The lines and the tone filter from one holder to the other (the state and its kept memory
// name them alike).
template <class From, class To>
void copyMemory(const From& from, To& to) {
    to.position = from.position;
    std::copy(from.lineLeft, from.lineLeft + kTaps, to.lineLeft);
    std::copy(from.lineRight, from.lineRight + kTaps, to.lineRight);
    to.bandLeft = from.bandLeft, to.bandRight = from.bandRight, to.lowLeft = from.lowLeft, to.lowRight = from.lowRight;
}

void runSpan(ShaperState& st, const FilterKernelIO& io) {
    if (io.n > 0) toneRows(st, io, shaperDrive(st, io));
}

}  // namespace

bool shaperRunsAlone(const ShaperState& state, const FilterKernelIO& io) {
    if (io.silentAt >= 0 && io.silentAt < io.n) return true;
    if (!state.silent || !io.clearOnNoteStart || !io.retrig) return false;
    int starts = 0;
    for (int i = 0; i < io.n; ++i) starts += int(io.retrig[i] == 1);
    return starts > 0;
}

bool shaperDrive(ShaperState& state, const FilterKernelIO& io) {
    return io.mode == Saturate ? driveRows<Saturate>(state, io) : driveRows<Foldback>(state, io);
}

void processShaper(ShaperState& state, const FilterKernelIO& io) {
    if (io.mode == Saturate || io.mode == Foldback) {
        if (!shaperRunsAlone(state, io)) {
            runSpan(state, io);
            return;
        }
        // The block in pieces at the frames where the state is kept and resumed.
        int from = 0;
        for (int i = 0; i < io.n; ++i) {
            if (state.silent && filterClearsAt(io, i)) {
                runSpan(state, span(io, from, i));
                copyMemory(state.kept, state);
                state.silent = false;
                from = i;
            }
            if (i == io.silentAt) {
                runSpan(state, span(io, from, i + 1));
                copyMemory(state, state.kept);
                state.silent = true;
                from = i + 1;
            }
        }
        runSpan(state, span(io, from, io.n));
    } else {
        std::fill(io.outLeft, io.outLeft + io.n, 0.0f);
        std::fill(io.outRight, io.outRight + io.n, 0.0f);
    }
}
