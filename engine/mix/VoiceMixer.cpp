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

// bus += input x level x gain, per channel; the buffers never overlap.
void mixInto(int n, const float* __restrict inL, const float* __restrict inR, const float* __restrict level,
             float gainL, float gainR, float* __restrict busL, float* __restrict busR) {
    for (int i = 0; i < n; ++i) {
        busL[i] += inL[i] * level[i] * gainL;
        busR[i] += inR[i] * level[i] * gainR;
    }
}
}  // namespace

void VoiceMixer::setBlockSize(int n) {
    bus1Left = context->allocateBuffer(n, "mix");
    bus1Right = context->allocateBuffer(n, "mix");
    bus2Left = context->allocateBuffer(n, "mix");
    bus2Right = context->allocateBuffer(n, "mix");
}

void VoiceMixer::render(int n) {
    std::fill(bus1Left, bus1Left + n, 0.0f);
    std::fill(bus1Right, bus1Right + n, 0.0f);
    std::fill(bus2Left, bus2Left + n, 0.0f);
    std::fill(bus2Right, bus2Right + n, 0.0f);
    const MixerParams& p = *params;
    for (int k = 0; k < 4; ++k) {
        if (!p.enabled[k] || !p.levelState[k]) continue;
        const float* L = matrix->evaluateBlock(p.parameters[4 + k], p.level[k].buffer(), n, index);
        const float* P = matrix->evaluateBlock(p.parameters[k], p.pan[k].buffer(), n, index);
        const float* S = matrix->evaluateBlock(p.parameters[8 + k], p.send[k].buffer(), n, index);
        const BufferPair in = inputs[k];
        if (!in.left || !in.right) return;  // an oscillator without output ends the mix
        if (isConstant(P, n) && isConstant(S, n)) {
            // Settled, unmodulated pan and send (the usual case): four gains for the block.
            const float gl = std::min(2.0f - 2.0f * P[0], 1.0f), gr = std::min(2.0f * P[0], 1.0f);
            const float g1 = std::min(2.0f - 2.0f * S[0], 1.0f), g2 = std::min(2.0f * S[0], 1.0f);
            if (g1 != 0.0f) mixInto(n, in.left, in.right, L, gl * g1, gr * g1, bus1Left, bus1Right);
            if (g2 != 0.0f) mixInto(n, in.left, in.right, L, gl * g2, gr * g2, bus2Left, bus2Right);
            continue;
        }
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
}
