#include "engine/osc/VoiceOscillator.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"

namespace {
constexpr int kAllOscillatorPitch = 723;  // "osc_all_pt"
}

void VoiceOscillator::init(const OscillatorParams* p, PhaseBag* setupBag, EngineContext* c, float** sharedSlots,
                           PhaseBag* startBag) {
    params = p;
    context = c;
    classic.context = c;
    classic.setup(index, startBag, sharedSlots);
    // Setting up a voice consumes nine draws of the set-up bag, which keeps the start phases
    // of later voices and of the shared slots where they have always been.
    for (int i = 0; i < unison::kMaxVoices; ++i) setupBag->draw();
}

void VoiceOscillator::allocateBuffers(int n) {
    oscL = context->allocateBuffer(n + 4, "osc L");
    oscR = context->allocateBuffer(n + 4, "osc R");
    oscFltL = context->allocateBuffer(n + 4, "osc flt L");
    oscFltR = context->allocateBuffer(n + 4, "osc flt R");
    pitchBuff = context->allocateBuffer(n + 4, "pitchBuff");
    retrigBuff = reinterpret_cast<int32_t*>(context->allocateBuffer(n + 4, "retrigBuff"));
    ctrlBBuffI = reinterpret_cast<int32_t*>(context->allocateBuffer(n + 4, "ctrlBBuffI"));
    oscCalcCut = context->allocateBuffer(n + 4, "osc calc cut");
    oscCalcRes = context->allocateBuffer(n + 4, "osc calc res");
    classic.setBlockSize(n);
    lastFrames = 0;
}

BufferPair VoiceOscillator::output() const {
    if (params && params->mode == OscillatorParams::Classic) return {classic.outLeft, classic.outRight};
    // Modes whose generators this build lacks read the (silent) "osc" pair.
    return {oscL, oscR};
}

void VoiceOscillator::render(int frames, float, const NoteEvent* stream) {
    if (frames != lastFrames) {
        std::fill(oscL, oscL + frames, 0.0f);
        std::fill(oscR, oscR + frames, 0.0f);
        std::fill(oscFltL, oscFltL + frames, 0.0f);
        std::fill(oscFltR, oscFltR + frames, 0.0f);
        lastFrames = frames;
    }
    const OscillatorParams& p = *params;
    const int* slot = p.parameters;

    // 2. Per-block and per-sample modulated controls.
    const float width = matrix->evaluateValue(slot[13], p.unisonWidth, frames, index);
    const float* controlA = matrix->evaluateBlock(slot[4], p.controlA.buffer(), frames, index);
    const float* controlB = matrix->evaluateBlock(slot[5], p.controlB.buffer(), frames, index);
    const float* mix = matrix->evaluateBlock(slot[8], p.wavetableMix.buffer(), frames, index);

    // 3. Unison layout.
    const int n = p.unisonCount + 1;
    unison::stereoGains(n, width, p.invert != 0, leftGains, rightGains);
    const float detune = matrix->evaluateValue(slot[9], p.unisonDetune, frames, index);
    const float density = matrix->evaluateValue(slot[10], p.unisonDensity, frames, index);
    unison::pitchOffsets(n, detune, density, p.pitchOffset, p.intervalSet, pitchOffsets);

    // The Classic mix type: a plain saw skips the pulse and wave reads (and their shift).
    const bool routeA = matrix->hasActiveRoutes(slot[4]);
    const bool routeMix = matrix->hasActiveRoutes(slot[8]);
    const float targetA = p.controlA.target(), targetMix = p.wavetableMix.target();
    int mixType = ClassicGenerator::SawOnly;
    if (targetA != 0.0f || routeA || targetMix != 0.0f || routeMix)
        mixType = (targetMix == 1.0f && !routeMix) ? ClassicGenerator::WaveOnly : ClassicGenerator::SawPulseWave;
    const bool plainSaw = p.mode == OscillatorParams::Classic && mixType == ClassicGenerator::SawOnly;

    // 4. Pitch, note starts and the pulse shift per sample.
    bool samePitch = true, noStart = true;
    for (int i = 0; i < frames; ++i) {
        pitchBuff[i] = p.keyTracking ? (stream ? stream[i].pitch : kUntrackedPitch) : kUntrackedPitch;
        retrigBuff[i] = stream ? stream[i].oscCode : 0;
        samePitch &= pitchBuff[i] == pitchBuff[0];
        noStart &= retrigBuff[i] != 1;
    }
    if (!plainSaw)
        for (int i = 0; i < frames; ++i) ctrlBBuffI[i] = 2 * int(controlB[i] * 4096.0f);

    // 5. Wave selection, redone only when the wave or its modulation changed.
    const float m = matrix->evaluatePeak(slot[7], frames, index);
    if (m != lastWaveModulation || p.wave != lastWaveParameter || !currentWaveSet) {
        lastWaveModulation = m;
        lastWaveParameter = p.wave;
        currentWave = std::min(p.wave + int(48.0f * m), 48);
        currentWaveSet = Wavetables::get().waveSet(currentWave);
    }

    // 6. Pitch modulation: the all-oscillator destination, then this oscillator's own.
    const float* P = matrix->evaluateBlockUnclamped(kAllOscillatorPitch, pitchBuff, frames, index);
    P = matrix->evaluateBlockUnclamped(slot[2], P, frames, index);

    // 7. Phase start value.
    const float J = matrix->evaluateValue(slot[6], p.phaseValue, frames, index);

    // 8. The generator of the mode.
    if (p.mode != OscillatorParams::Classic) return;
    ClassicGenerator::Inputs in;
    in.mixType = mixType;
    in.pitch = P;
    in.retrig = retrigBuff;
    in.waveSet = currentWaveSet;
    in.unison = n;
    in.pitchOffsets = pitchOffsets;
    in.leftGains = leftGains;
    in.rightGains = rightGains;
    in.phaseMode = p.phaseMode;
    in.phaseValue = J;
    in.controlA = controlA;
    in.ctrlBBuffI = ctrlBBuffI;
    in.wavetableMix = mix;
    in.knownSteady = P == pitchBuff && samePitch && noStart;  // no pitch modulation either
    classic.render(frames, in);
}
