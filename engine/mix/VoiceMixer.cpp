#include "engine/mix/VoiceMixer.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/mix/ModuleMixer.h"

namespace {
bool isConstant(const float* x, int n) {
    for (int i = 1; i < n; ++i)
        if (x[i] != x[0]) return false;
    return true;
}

// bus += input x level x gain, per channel; the buffers never overlap. A bus not written yet
// this block counts as zeros (0 + x, as the sum onto a cleared bus gives, signed zeros included).
void mixInto(int n, const float* __restrict inL, const float* __restrict inR, const float* __restrict level,
             float gainL, float gainR, bool first, float* __restrict busL, float* __restrict busR) {
    if (first) {
        for (int i = 0; i < n; ++i) {
            busL[i] = 0.0f + inL[i] * level[i] * gainL;
            busR[i] = 0.0f + inR[i] * level[i] * gainR;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        busL[i] += inL[i] * level[i] * gainL;
        busR[i] += inR[i] * level[i] * gainR;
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
    for (int k = 0; k < 4; ++k) {
        if (!p.enabled[k] || !p.levelState[k]) continue;
        const float* L = matrix->evaluateBlock(p.parameters[4 + k], p.level[k].buffer(), n, index);
        const float* P = matrix->evaluateBlock(p.parameters[k], p.pan[k].buffer(), n, index);
        const float* S = matrix->evaluateBlock(p.parameters[8 + k], p.send[k].buffer(), n, index);
        const BufferPair in = inputs[k];
        if (!in.left || !in.right) break;  // an oscillator without output ends the mix
        if (isConstant(P, n) && isConstant(S, n)) {
            // Settled, unmodulated pan and send (the usual case): four gains for the block.
            const float gl = std::min(2.0f - 2.0f * P[0], 1.0f), gr = std::min(2.0f * P[0], 1.0f);
            const float g1 = std::min(2.0f - 2.0f * S[0], 1.0f), g2 = std::min(2.0f * S[0], 1.0f);
            if (g1 != 0.0f) mixInto(n, in.left, in.right, L, gl * g1, gr * g1, fresh1, bus1Left, bus1Right), fresh1 = false;
            if (g2 != 0.0f) mixInto(n, in.left, in.right, L, gl * g2, gr * g2, fresh2, bus2Left, bus2Right), fresh2 = false;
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
