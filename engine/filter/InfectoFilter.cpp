/*
 * Filters one block of left and right input with a two-pole recursion whose state carries over
 * between blocks. processInfecto fills calcCut and calcRes for the whole block first, because the
 * sample loop reads both rows at each frame. It then enters the loop compiled for the chosen
 * output, so the inner iterations hold no branch on the mode.
 */
#include "engine/filter/InfectoFilter.h"

#include <algorithm>

#include "engine/BlockKernels.h"
#include "engine/fx/StateVariableFilter.h"

namespace infecto {
// clang-format off
const float kDampingTable[32] = {
    0.008f,  0.0146f, 0.0211f, 0.0274f, 0.0335f, 0.0395f, 0.0454f, 0.0513f, 0.0571f, 0.063f,  0.0689f,
    0.0749f, 0.0812f, 0.0878f, 0.0948f, 0.1024f, 0.1106f, 0.1197f, 0.1298f, 0.1413f, 0.1545f, 0.1699f,
    0.1882f, 0.2098f, 0.236f,  0.2681f, 0.3086f, 0.3603f, 0.4285f, 0.5233f, 0.6655f, 0.918f,
};
// clang-format on
}  // namespace infecto

namespace {

template <int Output>
inline float selected(float low, float band, float high, float notch) {
    if constexpr (Output == 0) return low;
    if constexpr (Output == 1) return band;
    if constexpr (Output == 2) return high;
    return notch;
}

// Four iterations on the held input x; the frame's output is their average.
template <int Output>
inline float frame(InfectoChannel& c, float x, float f, float d) {
    float low = c.low, band = c.band, high = c.high, notch = c.notch, sum = 0.0f;
    for (int it = 0; it < 4; ++it) {
        // The order matters: low takes the previous iteration's band, while high and band take
        // values just made. From silence with x = 1, f = 0.5, d = 1, the first pass gives high 1
        // and band 0.5, the second low 0.25 and band 0.625.
        notch = x - d * band;
        low += f * band;
        high = notch - low;
        band += f * high;
        sum += selected<Output>(low, band, high, notch);
    }
    c.low = low, c.band = band, c.high = high, c.notch = notch;
    return 0.25f * sum;
}

template <int Output>
void loop(InfectoState& state, const FilterKernelIO& io) {
    InfectoChannel& L = state.channels[0];
    InfectoChannel& R = state.channels[1];
    for (int i = 0; i < io.n; ++i) {
        if (filterClearsAt(io, i)) L.clear(), R.clear();
        const float f = io.calcCut[i], d = io.calcRes[i];
        // Turns the output down as resonance rises: 1 at resonance 0, 0.25 at 1.
        const float gain = 1.0f - 0.75f * io.resonance[i];
        io.outLeft[i] = frame<Output>(L, io.inLeft[i], f, d) * gain;
        io.outRight[i] = frame<Output>(R, io.inRight[i], f, d) * gain;
    }
}

}  // namespace

void processInfecto(InfectoState& state, const FilterKernelIO& io) {
    const int n = io.n;
    std::copy(io.cutoff, io.cutoff + n, io.calcCut);
    lookupTable(io.calcCut, StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints, n);
    StateVariableFilter::scaleToRate(io.calcCut, n, io.sampleRate);
    std::copy(io.cutoff, io.cutoff + n, io.calcRes);
    lookupTable(io.calcRes, infecto::kDampingTable, 32, n);
    for (int i = 0; i < n; ++i) {
        const float q = io.resonance[i];
        // Blends from the table's damping towards the minimum as q rises. With a table value of
        // 0.008, q = 0 gives about 1.835 and q = 1 gives 0.0031, whatever the cutoff.
        io.calcRes[i] = 1.85f - 1.8469f * (q + (1.0f - q) * io.calcRes[i]);
    }
    const int output = std::clamp(io.mode, 0, 3);
    state.channels[0].output = state.channels[1].output = output;
    switch (output) {
    case 0: loop<0>(state, io); break;
    case 1: loop<1>(state, io); break;
    case 2: loop<2>(state, io); break;
    default: loop<3>(state, io); break;
    }
}
