#include "engine/filter/LadderFilter.h"

#include <algorithm>

#include "engine/filter/FilterRowKernels.h"

namespace ladder {
// clang-format off
const float kCutoffTable[kCutoffPoints] = {
    0.000851f, 0.000902f, 0.000956f, 0.001012f, 0.001072f, 0.001137f, 0.001204f, 0.001276f, 0.001352f, 0.001432f,
    0.001517f, 0.001607f, 0.001703f, 0.001804f, 0.001912f, 0.002026f, 0.002146f, 0.002274f, 0.00241f,  0.002553f,
    0.002705f, 0.002866f, 0.003037f, 0.003218f, 0.00341f,  0.003613f, 0.003828f, 0.004056f, 0.004297f, 0.004554f,
    0.004825f, 0.005113f, 0.005418f, 0.00574f,  0.006083f, 0.006446f, 0.00683f,  0.007238f, 0.00767f,  0.008128f,
    0.008613f, 0.009127f, 0.009673f, 0.010251f, 0.010863f, 0.011513f, 0.012202f, 0.012932f, 0.013707f, 0.014527f,
    0.015398f, 0.016321f, 0.017299f, 0.018338f, 0.01944f,  0.020608f, 0.021847f, 0.023162f, 0.024557f, 0.026038f,
    0.027609f, 0.029276f, 0.031046f, 0.032926f, 0.034922f, 0.037042f, 0.039294f, 0.041687f, 0.044229f, 0.046931f,
    0.049804f, 0.05286f,  0.056109f, 0.059567f, 0.063247f, 0.067166f, 0.07134f,  0.075788f, 0.080527f, 0.085583f,
    0.090974f, 0.096729f, 0.102877f, 0.109446f, 0.116446f, 0.123972f, 0.132004f, 0.140604f, 0.149813f, 0.15968f,
    0.170258f, 0.181604f, 0.193776f, 0.206846f, 0.220877f, 0.235957f, 0.252165f, 0.269593f, 0.288338f, 0.30853f,
    0.330293f, 0.353776f, 0.379142f, 0.406527f, 0.434617f, 0.462562f, 0.491336f, 0.54662f,  0.567185f, 0.599569f,
    0.6372f,   0.6687f,   0.7072f,   0.7542f,   0.8032f,   0.8512f,   0.9037f,   0.9497f,   0.987f,    1.0f,
};
const float kPerfectoResonance[32] = {
    1.3832f, 1.3796f, 1.375f,  1.3695f, 1.3623f, 1.3538f, 1.3439f, 1.3325f, 1.3194f, 1.3046f, 1.2878f,
    1.269f,  1.248f,  1.2248f, 1.1994f, 1.1718f, 1.1421f, 1.1101f, 1.0768f, 1.0424f, 1.0083f, 0.9758f,
    0.9466f, 0.9226f, 0.9055f, 0.8962f, 0.895f,  0.9015f, 0.9153f, 0.9156f, 0.9114f, 0.9918f,
};
const float kAcidoResonance[32] = {
    0.794f,  0.8077f, 0.8214f, 0.8343f, 0.8472f, 0.8594f, 0.8714f, 0.8826f, 0.8935f, 0.9037f, 0.9133f,
    0.9224f, 0.9306f, 0.9379f, 0.9445f, 0.9501f, 0.9547f, 0.9579f, 0.9597f, 0.9598f, 0.958f,  0.954f,
    0.9476f, 0.9381f, 0.9252f, 0.9091f, 0.8923f, 0.8811f, 0.8832f, 0.8995f, 0.9256f, 0.958f,
};
const float kLp4Level[32] = {
    6.0f,    5.9904f, 5.9737f, 5.949f,  5.9154f, 5.8722f, 5.8185f, 5.7534f, 5.6739f, 5.5807f, 5.473f,
    5.348f,  5.2078f, 5.0494f, 4.8758f, 4.6857f, 4.482f,  4.2656f, 4.0387f, 3.8033f, 3.5617f, 3.3154f,
    3.0665f, 2.8162f, 2.5657f, 2.316f,  2.0677f, 1.8215f, 1.5777f, 1.3369f, 1.0989f, 0.864f,
};
const float kBp4Level[32] = {
    3.5f,    3.5113f, 3.522f,  3.5319f, 3.5409f, 3.5487f, 3.5549f, 3.5591f, 3.5608f, 3.5595f, 3.5547f,
    3.5455f, 3.5312f, 3.511f,  3.4838f, 3.4479f, 3.4016f, 3.3445f, 3.2734f, 3.1872f, 3.0836f, 2.9611f,
    2.8166f, 2.6508f, 2.4602f, 2.2457f, 2.0082f, 1.7463f, 1.4632f, 1.1609f, 0.8395f, 0.504f,
};
// clang-format on
}  // namespace ladder

namespace {

enum Tap { LowPass, BandPass, HighPass };

// One frame of a ladder stage; returns the stage input after the resonance feedback. Each pole
// is written as y = x p + (x' p - k y) so that only one multiply-add waits for the pole before
// it: the recursion's latency, not its arithmetic, bounds the filter's speed.
//
// With resonance the last pole is worked out straight from the stage input and the previous
// frame's poles (bi = the bracket of pole i, b4 = y3' p): y4 = C - (r p^4 + k) y4' with
// C = (((in p + b1) p + b2) p + b3) p + b4, the same sum expanded, so that the feedback loop
// through y4 is one product and one difference long instead of five pole steps. It rounds
// differently from the step-by-step form (renders of factory-like patches stay 114 dB or more
// below their stored level); the lane kernel does the same operations in the same order.
template <bool Resonant>
inline float tick(LadderStage& s, float in, float p, float k, float r) {
    const float b1 = s.x0 * p - k * s.y1;
    const float b2 = s.y1p * p - k * s.y2;
    const float b3 = s.y2p * p - k * s.y3;
    const float x = Resonant ? in - r * s.y4 : in;
    const float y1 = x * p + b1;
    const float y2 = y1 * p + b2;
    const float y3 = y2 * p + b3;
    float y4;
    if constexpr (Resonant) {
        const float p2 = p * p;
        const float d = r * (p2 * p2) + k;
        const float c = (((in * p + b1) * p + b2) * p + b3) * p + s.y3p * p;
        y4 = c - d * s.y4;
    } else {
        y4 = y3 * p + (s.y3p * p - k * s.y4);
    }
    y4 = std::min(std::max(y4, -1.414f), 1.414f);  // a clamp without branches
    s.x0 = x, s.y1p = y1, s.y2p = y2, s.y3p = y3;
    s.y1 = y1, s.y2 = y2, s.y3 = y3;
    s.y4 = y4 * (1.0f - y4 * y4 * 0.16666667f);
    return x;
}

template <Tap T>
inline float tap(const LadderStage& s, float x) {
    if constexpr (T == LowPass) return s.y4;
    if constexpr (T == BandPass) return s.y4 - s.y1;
    return x - s.y4;
}

template <Tap T, bool Resonant>
inline float run(LadderStage& s, float in, float p, float k, float r) {
    const float x = tick<Resonant>(s, in, p, k, r);
    return tap<T>(s, x);
}

inline float poleOf(const LadderStage& s, int pole) {
    switch (pole) {
    case 0: return s.y1;
    case 1: return s.y2;
    case 2: return s.y3;
    default: return s.y4;
    }
}

template <int Mode>
void perfectoLoop(PerfectoState& state, const FilterKernelIO& io) {
    // The stages in locals, so that the recursion stays in registers: the output stores could
    // alias the state as far as the compiler knows, and a round trip through memory lengthens
    // every frame's dependency chain.
    LadderStage s[4] = {state.stages[0], state.stages[1], state.stages[2], state.stages[3]};
    const float* pp = io.calcCut2;
    const float* kk = io.calcCut;
    const float* rr = io.calcRes;
    const float* g = io.calcRes2;
    for (int i = 0; i < io.n; ++i) {
        if (filterClearsAt(io, i))
            for (LadderStage& st : s) st.clear();
        const float p = pp[i], k = kk[i], r = rr[i];
        const float inL = io.inLeft[i], inR = io.inRight[i];
        float l, rt;
        if constexpr (Mode == 0) {  // LP4
            l = run<LowPass, true>(s[0], inL * 2.0f, p, k, r) * 0.5f;
            rt = run<LowPass, true>(s[1], inR * 2.0f, p, k, r) * 0.5f;
        } else if constexpr (Mode == 1) {  // BP4
            l = run<BandPass, false>(s[0], inL * 0.6f, p, k, r) * 4.3f;
            rt = run<BandPass, false>(s[1], inR * 0.6f, p, k, r) * 4.3f;
            l = run<BandPass, true>(s[2], l, p, k, r) * 0.215f;
            rt = run<BandPass, true>(s[3], rt, p, k, r) * 0.215f;
        } else if constexpr (Mode == 2) {  // HP4
            l = run<HighPass, false>(s[0], inL * 0.6f, p, k, r) * 4.3f;
            rt = run<HighPass, false>(s[1], inR * 0.6f, p, k, r) * 4.3f;
            l = run<HighPass, true>(s[2], l, p, k, r) * 0.5f;
            rt = run<HighPass, true>(s[3], rt, p, k, r) * 0.5f;
        } else {  // Peak
            l = (run<BandPass, true>(s[0], inL * 2.0f, p, k, r) + inL * 2.0f) * 0.5f;
            rt = (run<BandPass, true>(s[1], inR * 2.0f, p, k, r) + inR * 2.0f) * 0.5f;
        }
        io.outLeft[i] = l * g[i];
        io.outRight[i] = rt * g[i];
    }
    std::copy(s, s + 4, state.stages);
}

}  // namespace

bool ladderCoefficients(const FilterKernelIO& io, bool acido, bool kRow) {
    // Settled, unmodulated controls (the usual case) cost one frame's work.
    const bool steady = filterControlsSteady(io);
    const int m = steady ? std::min(io.n, 1) : io.n;
    filterrowkernels::LadderShape shape{ladder::kPerfectoResonance, 1.0f, nullptr, 1.0f, 0.75f};
    if (acido) shape = {ladder::kAcidoResonance, 0.955f, nullptr, 1.0f, 0.3f};
    else if (io.mode == 0) shape.level = ladder::kLp4Level, shape.levelScale = 0.85f;
    else if (io.mode == 1) shape.level = ladder::kBp4Level;
    filterrowkernels::ladderCoefficients(m, io.cutoff, io.resonance, io.sampleRate, shape, io.calcCut2,
                                   kRow ? io.calcCut : nullptr, io.calcRes, io.calcRes2);
    return steady;
}

namespace {
// The scalar loops read every frame's row: a steady block's first frame for all.
void fillSteadyRows(const FilterKernelIO& io, bool steady) {
    if (!steady || io.n < 2) return;
    for (float* row : {io.calcCut2, io.calcCut, io.calcRes, io.calcRes2}) std::fill(row + 1, row + io.n, row[0]);
}
}  // namespace

void processPerfecto(PerfectoState& state, const FilterKernelIO& io) {
    fillSteadyRows(io, ladderCoefficients(io, false));
    switch (io.mode) {
    case 0: perfectoLoop<0>(state, io); break;
    case 1: perfectoLoop<1>(state, io); break;
    case 2: perfectoLoop<2>(state, io); break;
    default: perfectoLoop<3>(state, io); break;
    }
}

void processAcido(AcidoState& state, const FilterKernelIO& io) {
    const int n = io.n;
    fillSteadyRows(io, ladderCoefficients(io, true));
    const int pole = std::clamp(io.mode, 0, 3);
    LadderStage L = state.stages[0], R = state.stages[1];  // in registers, as in perfectoLoop
    for (int i = 0; i < n; ++i) {
        if (filterClearsAt(io, i)) L.clear(), R.clear();
        const float p = io.calcCut2[i], k = io.calcCut[i], r = io.calcRes[i];
        const float gain = io.calcRes2[i];
        tick<true>(L, io.inLeft[i], p, k, r);
        tick<true>(R, io.inRight[i], p, k, r);
        io.outLeft[i] = poleOf(L, pole) * gain;
        io.outRight[i] = poleOf(R, pole) * gain;
    }
    state.stages[0] = L, state.stages[1] = R;
}
