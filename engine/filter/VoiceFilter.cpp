#include "engine/filter/VoiceFilter.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/filter/ModuleFilter.h"

void VoiceFilter::setBlockSize(int n) {
    out1Left = context->allocateBuffer(n, "lfo");
    out1Right = context->allocateBuffer(n, "lfo");
    out2Left = context->allocateBuffer(n, "lfo");
    out2Right = context->allocateBuffer(n, "lfo");
    calcCut = context->allocateBuffer(n, "flt calcCut");
    calcRes = context->allocateBuffer(n, "flt calcRes");
    calcCut2 = context->allocateBuffer(n, "flt calcCut2");
    calcRes2 = context->allocateBuffer(n, "flt calcRes2");
    linkCut = context->allocateBuffer(n, "flt linkCut");
    keyCut = context->allocateBuffer(n, "flt keyCut");
    retrigBuff = reinterpret_cast<int32_t*>(context->allocateBuffer(n, "flt retrigBuff"));
    lastBlockLength = 0;
}

void VoiceFilter::runFilter(int which, int type, int mode, FilterKernelIO& io) {
    // Off, an unknown type, or a mode above 3 of any type but Scorpio: the input passes
    // unchanged. Scorpio has six modes and silences a mode beyond them; the shaper's kernel
    // silences its "-" entries 2 and 3.
    const bool known = type >= FilterParams::Perfecto && type <= FilterParams::Shaper;
    if (!known || mode < 0 || (type != FilterParams::Scorpio && mode > 3)) {
        std::copy(io.inLeft, io.inLeft + io.n, io.outLeft);
        std::copy(io.inRight, io.inRight + io.n, io.outRight);
        return;
    }
    switch (type) {
    case FilterParams::Perfecto: processPerfecto(perfecto[which], io); break;
    case FilterParams::Acido: processAcido(acido[which], io); break;
    case FilterParams::Infecto: processInfecto(infecto[which], io); break;
    case FilterParams::Scorpio: processScorpio(scorpio[which], io); break;
    case FilterParams::Combo: processCombo(combo[which], io); break;
    default: processShaper(shaper[which], io); break;
    }
}

void VoiceFilter::clearCombLines() {
    for (ComboState& c : combo) c.clear();
}

void VoiceFilter::render(int n, float rate, BufferPair in1, BufferPair in2) {
    if (!in1.left || !in1.right || !in2.left || !in2.right) return;
    const FilterParams& p = *params;
    if (n != lastBlockLength) {
        const int m = std::max(n, lastBlockLength);
        for (float* b : {out1Left, out1Right, out2Left, out2Right, calcCut, calcRes, calcCut2, calcRes2, linkCut, keyCut})
            std::fill(b, b + m, 0.0f);
        std::fill(retrigBuff, retrigBuff + m, 0);
        lastBlockLength = n;
    }
    const float* cut1Base = p.cutoff1.buffer();
    const float* key = context->pitchBuffers ? context->pitchBuffers[index] : nullptr;
    if (p.keyTracking == 0.0f || !key) {
        std::copy(cut1Base, cut1Base + n, keyCut);
    } else {
        for (int i = 0; i < n; ++i)
            keyCut[i] = std::clamp((key[i] - FilterParams::kMiddleC) * p.keyTracking + cut1Base[i], 0.0f, 1.0f);
    }
    const float* cut1 = matrix->evaluateBlock(p.parameters[4], keyCut, n, index);
    const float* res1 = matrix->evaluateBlock(p.parameters[5], p.resonance1.buffer(), n, index);
    const float* cut2 = matrix->evaluateBlock(p.parameters[8], p.cutoff2.buffer(), n, index);
    const float* res2 = matrix->evaluateBlock(p.parameters[9], p.resonance2.buffer(), n, index);
    const float* bal = matrix->evaluateBlock(p.parameters[11], p.balance.buffer(), n, index);
    if (p.link) {
        for (int i = 0; i < n; ++i) linkCut[i] = std::clamp(2.0f * cut2[i] + cut1[i] - 1.0f, 0.0f, 1.0f);
        cut2 = linkCut;
    }
    const NoteEvent* stream = context->noteStreams[index];
    for (int i = 0; i < n; ++i) retrigBuff[i] = stream ? stream[i].envCode : 0;
    const bool fromSilence =
        context->envelopeStateB && context->envelopeStateB[index] && *context->envelopeStateB[index] == 0.0f;

    FilterKernelIO io;
    io.n = n;
    io.sampleRate = int(rate);
    io.retrig = retrigBuff;
    io.clearOnNoteStart = fromSilence;
    io.calcCut = calcCut, io.calcCut2 = calcCut2, io.calcRes = calcRes, io.calcRes2 = calcRes2;

    io.inLeft = in1.left, io.inRight = in1.right, io.outLeft = out1Left, io.outRight = out1Right;
    io.cutoff = cut1, io.resonance = res1, io.mode = p.mode1;
    runFilter(0, p.type1, p.mode1, io);

    if (p.routing == 0) {
        for (int i = 0; i < n; ++i) {
            in2.left[i] += out1Left[i];
            in2.right[i] += out1Right[i];
        }
    }
    io.inLeft = in2.left, io.inRight = in2.right, io.outLeft = out2Left, io.outRight = out2Right;
    io.cutoff = cut2, io.resonance = res2, io.mode = p.mode2;
    runFilter(1, p.type2, p.mode2, io);

    for (int i = 0; i < n; ++i) {
        const float b = bal[i];
        out1Left[i] = out1Left[i] * (1.0f - b) + out2Left[i] * b;
        out1Right[i] = out1Right[i] * (1.0f - b) + out2Right[i] * b;
    }
}
