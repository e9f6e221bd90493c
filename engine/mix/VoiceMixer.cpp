#include "engine/mix/VoiceMixer.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/mix/MixKernels.h"
#include "engine/mix/ModuleMixer.h"

namespace {
// bus += input x level x gain, per channel and bus (gains: bus 1 left, right, bus 2 left,
// right); the buffers never overlap. A bus not written yet this block counts as zeros (0 + x, as
// the sum onto a cleared bus gives, signed zeros included). Both buses in one pass.
template <bool Fresh1, bool Fresh2>
void mixIntoBoth(int n, const float* __restrict inL, const float* __restrict inR, const float* __restrict level,
                 const float* gain, float* __restrict b1L, float* __restrict b1R, float* __restrict b2L,
                 float* __restrict b2R) {
    const float g1L = gain[0], g1R = gain[1], g2L = gain[2], g2R = gain[3];
    for (int i = 0; i < n; ++i) {
        const float l = inL[i] * level[i], r = inR[i] * level[i];
        b1L[i] = (Fresh1 ? 0.0f : b1L[i]) + l * g1L;
        b1R[i] = (Fresh1 ? 0.0f : b1R[i]) + r * g1R;
        b2L[i] = (Fresh2 ? 0.0f : b2L[i]) + l * g2L;
        b2R[i] = (Fresh2 ? 0.0f : b2R[i]) + r * g2R;
    }
}

// The same onto one bus.
template <bool Fresh>
void mixInto(int n, const float* __restrict inL, const float* __restrict inR, const float* __restrict level,
             float gainL, float gainR, float* __restrict busL, float* __restrict busR) {
    for (int i = 0; i < n; ++i) {
        busL[i] = (Fresh ? 0.0f : busL[i]) + inL[i] * level[i] * gainL;
        busR[i] = (Fresh ? 0.0f : busR[i]) + inR[i] * level[i] * gainR;
    }
}

void clear(float* a, float* b, int n) {
    std::fill(a, a + n, 0.0f);
    std::fill(b, b + n, 0.0f);
}
}  // namespace

void VoiceMixer::setBlockSize(int n) {
    bus1Left = context->allocateBuffer(n, "mix");
    bus1Right = context->allocateBuffer(n, "mix");
    bus2Left = context->allocateBuffer(n, "mix");
    bus2Right = context->allocateBuffer(n, "mix");
}

void VoiceMixer::render(int n) {
    // The buses are cleared only when nothing writes them first.
    bool fresh1 = true, fresh2 = true;
    const MixerParams& p = *params;
    // The evaluations first, in the mixing order: when all four inputs go to both buses with
    // settled gains (the usual case), they are summed in one pass. The matrix's outputs stay
    // valid meanwhile, as each is a different parameter's.
    struct Input {
        const float* L;
        const float* P;
        const float* S;
        BufferPair in;
        bool settled;
    };
    Input inputsOf[4];
    int count = 0;
    bool allBoth = true;
    float gains[4][4];
    for (int k = 0; k < 4; ++k) {
        if (!p.enabled[k] || !p.levelState[k]) {
            allBoth = false;
            continue;
        }
        Input& x = inputsOf[count];
        x.L = matrix->evaluateBlock(p.parameters[4 + k], p.level[k].buffer(), n, index, p.level[k].settled());
        x.P = matrix->evaluateBlock(p.parameters[k], p.pan[k].buffer(), n, index, p.pan[k].settled());
        x.S = matrix->evaluateBlock(p.parameters[8 + k], p.send[k].buffer(), n, index, p.send[k].settled());
        x.in = inputs[k];
        if (!x.in.left || !x.in.right) {  // an oscillator without output ends the mix
            allBoth = false;
            break;
        }
        // Unmodulated, the blocks are the smoothers' own, whose constancy the module knows.
        const bool panSettled = x.P == p.pan[k].buffer() ? p.panSettled[k] : isConstantBlock(x.P, n);
        const bool sendSettled = x.S == p.send[k].buffer() ? p.sendSettled[k] : isConstantBlock(x.S, n);
        x.settled = panSettled && sendSettled;
        if (x.settled) {
            const float gl = std::min(2.0f - 2.0f * x.P[0], 1.0f), gr = std::min(2.0f * x.P[0], 1.0f);
            const float g1 = std::min(2.0f - 2.0f * x.S[0], 1.0f), g2 = std::min(2.0f * x.S[0], 1.0f);
            gains[count][0] = gl * g1, gains[count][1] = gr * g1, gains[count][2] = gl * g2, gains[count][3] = gr * g2;
            allBoth = allBoth && g1 != 0.0f && g2 != 0.0f;
        } else {
            allBoth = false;
        }
        ++count;
    }
    if (allBoth && count == 4) {
        // Four inputs onto both cleared buses in one pass (see MixKernels.h): per sample the
        // same sums as four mixIntoBoth calls in order, each bus written once.
        mixkernels::FourInputs m;
        for (int k = 0; k < 4; ++k) {
            m.left[k] = inputsOf[k].in.left;
            m.right[k] = inputsOf[k].in.right;
            m.level[k] = inputsOf[k].L;
            for (int c = 0; c < 4; ++c)
                m.gain[k][c] = gains[k][c];
        }
        m.out[0] = bus1Left, m.out[1] = bus1Right, m.out[2] = bus2Left, m.out[3] = bus2Right;
        m.samples = n;
        mixkernels::mixFour(m);
        return;
    }
    for (int j = 0; j < count; ++j) {
        const float* L = inputsOf[j].L;
        const float* P = inputsOf[j].P;
        const float* S = inputsOf[j].S;
        const BufferPair in = inputsOf[j].in;
        if (inputsOf[j].settled) {
            // Settled, unmodulated pan and send (the usual case): four gains for the block.
            const float* gain = gains[j];
            const float g1 = std::min(2.0f - 2.0f * S[0], 1.0f), g2 = std::min(2.0f * S[0], 1.0f);
            if (g1 != 0.0f && g2 != 0.0f) {
                auto* mix = fresh1 ? (fresh2 ? mixIntoBoth<true, true> : mixIntoBoth<true, false>)
                                   : (fresh2 ? mixIntoBoth<false, true> : mixIntoBoth<false, false>);
                mix(n, in.left, in.right, L, gain, bus1Left, bus1Right, bus2Left, bus2Right);
                fresh1 = fresh2 = false;
            } else if (g1 != 0.0f) {
                (fresh1 ? mixInto<true> : mixInto<false>)(n, in.left, in.right, L, gain[0], gain[1], bus1Left, bus1Right);
                fresh1 = false;
            } else if (g2 != 0.0f) {
                (fresh2 ? mixInto<true> : mixInto<false>)(n, in.left, in.right, L, gain[2], gain[3], bus2Left, bus2Right);
                fresh2 = false;
            }
            continue;
        }
        if (fresh1) clear(bus1Left, bus1Right, n), fresh1 = false;
        if (fresh2) clear(bus2Left, bus2Right, n), fresh2 = false;
        for (int i = 0; i < n; ++i) {
            const float gl = std::min(2.0f - 2.0f * P[i], 1.0f), gr = std::min(2.0f * P[i], 1.0f);
            const float g1 = std::min(2.0f - 2.0f * S[i], 1.0f), g2 = std::min(2.0f * S[i], 1.0f);
            const float l = in.left[i] * L[i] * gl, r = in.right[i] * L[i] * gr;
            bus1Left[i] += g1 * l;
            bus1Right[i] += g1 * r;
            bus2Left[i] += g2 * l;
            bus2Right[i] += g2 * r;
        }
    }
    if (fresh1) clear(bus1Left, bus1Right, n);
    if (fresh2) clear(bus2Left, bus2Right, n);
}
