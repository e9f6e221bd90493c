#include "engine/filter/VoiceFilter.h"

#include <algorithm>

#include "engine/BlockKernels.h"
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
    heldCut1 = context->allocateBuffer(n, "flt heldCut1");
    heldRes1 = context->allocateBuffer(n, "flt heldRes1");
    heldCut2 = context->allocateBuffer(n, "flt heldCut2");
    heldRes2 = context->allocateBuffer(n, "flt heldRes2");
    heldBalance = context->allocateBuffer(n, "flt heldBalance");
    // The arena hands these out cleared, all n floats: a voice's first block (a chord struck right
    // after activation starts sixteen) needs no clear, whatever its length.
    lastBlockLength = kBuffersCleared;
}

void VoiceFilter::setSampleRate(float rate, bool resident) {
    const int32_t length = CombLine::lengthFor(int(rate));
    for (ComboState& c : combo)
        for (CombLine& line : c.lines)
            line.attach(resident ? context->allocateBuffer(length, "flt comb") : context->allocateLine(length, "flt comb"),
                        length);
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
    if (!prepare(n, rate, in1, in2)) return;
    filterAlone(0);
    route();
    filterAlone(1);
    mix();
}

bool VoiceFilter::prepare(int n, float rate, BufferPair in1, BufferPair in2) {
    if (!in1.left || !in1.right || !in2.left || !in2.right) return false;
    const FilterParams& p = *params;
    if (n != lastBlockLength) {
        if (lastBlockLength != kBuffersCleared) {
            const int m = std::max(n, lastBlockLength);
            for (float* b : {out1Left, out1Right, out2Left, out2Right, calcCut, calcRes, calcCut2, calcRes2, linkCut, keyCut})
                std::fill(b, b + m, 0.0f);
            std::fill(retrigBuff, retrigBuff + m, 0);
        }
        lastBlockLength = n;
    }
    const float* cut1Base = p.cutoff1.buffer();
    const float* key = context->pitchBuffers ? context->pitchBuffers[index] : nullptr;
    // Without key tracking the cutoff's base is the module's own block, which no voice writes.
    const float* cut1Keyed = cut1Base;
    if (p.keyTracking != 0.0f && key) {
        for (int i = 0; i < n; ++i)
            keyCut[i] = std::clamp((key[i] - FilterParams::kMiddleC) * p.keyTracking + cut1Base[i], 0.0f, 1.0f);
        cut1Keyed = keyCut;
    }
    // The matrix's results go straight into the voice's own buffers: the lanes read every
    // voice's after all are prepared, while the matrix's would hold the last voice's only.
    auto evaluate = [&](int slot, const float* base, bool baseConstant, float* own) {
        return matrix->evaluateBlockInto(p.parameters[slot], base, n, index, own, baseConstant);
    };
    const float* cut1 = evaluate(4, cut1Keyed, cut1Keyed == cut1Base && p.cutoff1.settled(), heldCut1);
    const float* res1 = evaluate(5, p.resonance1.buffer(), p.resonance1.settled(), heldRes1);
    const float* cut2 = evaluate(8, p.cutoff2.buffer(), p.cutoff2.settled(), heldCut2);
    const float* res2 = evaluate(9, p.resonance2.buffer(), p.resonance2.settled(), heldRes2);
    balance = evaluate(11, p.balance.buffer(), p.balance.settled(), heldBalance);
    if (p.link) {
        for (int i = 0; i < n; ++i) linkCut[i] = std::clamp(2.0f * cut2[i] + cut1[i] - 1.0f, 0.0f, 1.0f);
        cut2 = linkCut;
    }
    // A stream known to hold no code leaves the kernels no retrigger to look for.
    const NoteEvent* stream = context->quietStreams[index] ? nullptr : context->noteStreams[index];
    int starts = 0;
    if (stream) {
        for (int i = 0; i < n; ++i) retrigBuff[i] = stream[i].envCode;
        for (int i = 0; i < n; ++i) starts += retrigBuff[i] == 1;
    }
    // Only a block with a note start can clear; saying so spares the kernels their per-frame look.
    const bool fromSilence = starts > 0 && context->envelopeStateB && context->envelopeStateB[index] &&
                             *context->envelopeStateB[index] == 0.0f;

    FilterKernelIO common;
    common.n = n;
    common.sampleRate = int(rate);
    common.retrig = stream ? retrigBuff : nullptr;
    common.clearOnNoteStart = fromSilence;
    common.silentAt = context->idleFrame(index, n);
    common.calcCut = calcCut, common.calcCut2 = calcCut2, common.calcRes = calcRes, common.calcRes2 = calcRes2;
    io[0] = io[1] = common;
    io[0].inLeft = in1.left, io[0].inRight = in1.right, io[0].outLeft = out1Left, io[0].outRight = out1Right;
    io[0].cutoff = cut1, io[0].resonance = res1, io[0].mode = p.mode1;
    io[1].inLeft = in2.left, io[1].inRight = in2.right, io[1].outLeft = out2Left, io[1].outRight = out2Right;
    io[1].cutoff = cut2, io[1].resonance = res2, io[1].mode = p.mode2;
    input2 = in2;
    return true;
}

void VoiceFilter::filterAlone(int which) {
    const FilterParams& p = *params;
    if (which == 0) runFilter(0, p.type1, p.mode1, io[0]);
    else runFilter(1, p.type2, p.mode2, io[1]);
}

void VoiceFilter::route() {
    if (params->routing != 0) return;
    const int n = io[0].n;
    for (int i = 0; i < n; ++i) {
        input2.left[i] += out1Left[i];
        input2.right[i] += out1Right[i];
    }
}

void VoiceFilter::mix() {
    crossfadeBlock(out1Left, out2Left, balance, io[0].n);
    crossfadeBlock(out1Right, out2Right, balance, io[0].n);
}
