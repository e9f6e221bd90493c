#include "engine/osc/VoiceOscillator.h"

#include <algorithm>
#include <bit>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"

namespace {
constexpr int kAllOscillatorPitch = 723;  // "osc_all_pt"
}

void VoiceOscillator::init(const OscillatorParams* p, PhaseBag* setupBag, EngineContext* c, TableReader::StartSlot* sharedSlots,
                           PhaseBag* startBag) {
    params = p;
    context = c;
    classic.context = c;
    classic.setup(index, startBag, sharedSlots);
    const GeneratorWiring wiring{index, startBag, sharedSlots};
    noise.context = fm.context = hardFm.context = amSync.context = sawPwm.context = vowel.context = c;
    noise.wiring = fm.wiring = hardFm.wiring = amSync.wiring = sawPwm.wiring = vowel.wiring = wiring;
    // Setting up a voice consumes nine draws of the set-up bag, which keeps the start phases
    // of later voices and of the shared slots where they have always been.
    for (int i = 0; i < unison::kMaxVoices; ++i) setupBag->draw();
}

namespace {
// The noise filter's four working buffers, after the generators' in the scratch pool: each with
// room for n + 4 floats, on a cache line of its own.
constexpr int kNoiseScratchBuffers = 4;
int64_t noiseScratchStride(int n) { return (int64_t(n) + 4 + 15) & ~int64_t(15); }
}  // namespace

int64_t VoiceOscillator::generatorFloats(int n) {
    Component* generators[] = {&classic, &noise, &fm, &hardFm, &amSync, &sawPwm, &vowel};
    int64_t floats = 0;
    for (Component* g : generators) floats = std::max(floats, g->blockPoolFloats(n));
    return floats;
}

int64_t VoiceOscillator::scratchFloats(int n) { return generatorFloats(n) + kNoiseScratchBuffers * noiseScratchStride(n); }

void VoiceOscillator::allocateBuffers(int n, float* scratch, int64_t scratchFloats) {
    pitchBuff = context->allocateBuffer(n + 4, "pitchBuff");
    retrigBuff = reinterpret_cast<int32_t*>(context->allocateBuffer(n + 4, "retrigBuff"));
    ctrlBBuffI = reinterpret_cast<int32_t*>(context->allocateBuffer(n + 4, "ctrlBBuffI"));
    // The noise filter's input copy and its cutoff and resonance are written and read within the
    // voice's render, as the generators' block buffers are: they share the scratch pool too.
    float* noiseScratch = scratch + generatorFloats(n);
    const int64_t stride = noiseScratchStride(n);
    oscFltL = noiseScratch;
    oscFltR = noiseScratch + stride;
    oscCalcCut = noiseScratch + 2 * stride;
    oscCalcRes = noiseScratch + 3 * stride;
    // A voice runs the generator of one mode per block, every generator writes its block buffers
    // before it reads them within the block, and the voices render one after another: the seven
    // generators of every voice of the oscillator share one scratch pool, as large as the largest
    // needs (HardFM's, at twice the rate). Only the output pair must outlive the voice's render
    // (the mixer and the matrix read it later in the block): that pair is the voice's own, and
    // every mode renders into it (Noise through its filter, as "osc L" and "osc R").
    generatorPool = scratch;
    generatorPoolFloats = scratchFloats;
    Component* generators[] = {&classic, &noise, &fm, &hardFm, &amSync, &sawPwm, &vowel};
    for (Component* g : generators) g->setBlockSizeIn(n, generatorPool);
    // Every mode writes its output at the engine's rate (HardFM takes the mean of its pairs into
    // it), a block at most.
    outLeft = context->allocateBuffer(n + 4, "osc out L");
    outRight = context->allocateBuffer(n + 4, "osc out R");
    // Noise's filter writes the voice's output pair too: a voice plays one mode per block.
    oscL = outLeft;
    oscR = outRight;
    classic.outLeft = fm.outLeft = hardFm.outLeft = amSync.outLeft = sawPwm.outLeft = vowel.outLeft = outLeft;
    classic.outRight = fm.outRight = hardFm.outRight = amSync.outRight = sawPwm.outRight = vowel.outRight = outRight;
    // The output pair comes cleared from the arena and the noise pair is written before it is
    // read: a voice's first block (a chord right after activation starts sixteen) skips the clear.
    lastFrames = kBuffersCleared;
    constantPitchFrames = 0;
    zeroCodeFrames = 0;
    constantShiftFrames = 0;
    gainsCount = offsetsCount = 0;
}

void VoiceOscillator::render(int frames, float, const NoteEvent* stream) {
    if (frames != lastFrames) {
        if (lastFrames != kBuffersCleared) {
            std::fill(oscL, oscL + frames, 0.0f);
            std::fill(oscR, oscR + frames, 0.0f);
            std::fill(oscFltL, oscFltL + frames, 0.0f);
            std::fill(oscFltR, oscFltR + frames, 0.0f);
        }
        lastFrames = frames;
    }
    const OscillatorParams& p = *params;
    const int* slot = p.parameters;

    // 2. Per-block and per-sample modulated controls.
    const float width = matrix->evaluateValue(slot[13], p.unisonWidth, frames, index);
    const float* controlA = matrix->evaluateBlock(slot[4], p.controlA.buffer(), frames, index, p.controlA.settled());
    const float* controlB = matrix->evaluateBlock(slot[5], p.controlB.buffer(), frames, index, p.controlB.settled());
    const float* mix =
        matrix->evaluateBlock(slot[8], p.wavetableMix.buffer(), frames, index, p.wavetableMix.settled());

    // 3. Unison layout.
    const int n = p.unisonCount + 1;
    const bool inverted = p.invert != 0;
    if (n != gainsCount || std::bit_cast<uint32_t>(width) != gainsWidthBits || inverted != gainsInverted) {
        unison::stereoGains(n, width, inverted, leftGains, rightGains);
        gainsCount = n, gainsWidthBits = std::bit_cast<uint32_t>(width), gainsInverted = inverted;
    }
    const float detune = matrix->evaluateValue(slot[9], p.unisonDetune, frames, index);
    const float density = matrix->evaluateValue(slot[10], p.unisonDensity, frames, index);
    if (n != offsetsCount || std::bit_cast<uint32_t>(detune) != offsetsDetuneBits ||
        std::bit_cast<uint32_t>(density) != offsetsDensityBits ||
        std::bit_cast<uint32_t>(p.pitchOffset) != offsetsShiftBits || p.intervalSet != offsetsSet) {
        unison::pitchOffsets(n, detune, density, p.pitchOffset, p.intervalSet, pitchOffsets);
        offsetsCount = n, offsetsDetuneBits = std::bit_cast<uint32_t>(detune);
        offsetsDensityBits = std::bit_cast<uint32_t>(density), offsetsShiftBits = std::bit_cast<uint32_t>(p.pitchOffset);
        offsetsSet = p.intervalSet;
    }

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
    fillNoteBuffers(frames, p.keyTracking ? stream : nullptr, stream, samePitch, noStart);
    if (!plainSaw) {
        // Unmodulated and settled, control B holds one value, the same block after block: its
        // shift codes are written once, not per voice and block.
        const int32_t shift = 2 * int(controlB[0] * 4096.0f);
        if (controlB != p.controlB.buffer() || p.controlB.state() != 0) {
            for (int i = 0; i < frames; ++i) ctrlBBuffI[i] = 2 * int(controlB[i] * 4096.0f);
            constantShiftFrames = 0;
        } else if (constantShiftFrames < frames || constantShift != shift) {
            std::fill(ctrlBBuffI, ctrlBBuffI + frames, shift);
            constantShift = shift;
            constantShiftFrames = frames;
        }
    }

    // 5. Wave selection, redone only when the wave or its modulation changed.
    const float m = matrix->evaluatePeak(slot[7], frames, index);
    if (m != lastWaveModulation || p.wave != lastWaveParameter || !currentWaveSet) {
        lastWaveModulation = m;
        lastWaveParameter = p.wave;
        currentWave = std::min(p.wave + int(48.0f * m), 48);
        currentWaveSet = Wavetables::get().waveSet(currentWave);
    }

    // 6. Pitch modulation: the all-oscillator destination, then this oscillator's own.
    const float* P = matrix->evaluateBlockUnclamped(kAllOscillatorPitch, pitchBuff, frames, index, samePitch);
    P = matrix->evaluateBlockUnclamped(slot[2], P, frames, index, P == pitchBuff && samePitch);

    // 7. Phase start value.
    const float J = matrix->evaluateValue(slot[6], p.phaseValue, frames, index);

    // 8. The generator of the mode.
    if (p.mode != OscillatorParams::Classic) {
        renderMode(frames, P, n, J, width, controlA, controlB, mix);
        return;
    }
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
    in.knownNoStart = noStart;
    classic.render(frames, in);
}

void VoiceOscillator::fillNoteBuffers(int frames, const NoteEvent* pitches, const NoteEvent* codes, bool& samePitch,
                                      bool& noStart) {
    // A held note leaves both buffers as the last block wrote them: a constant pitch and no
    // codes. One pass over the records says whether this block is such; only a block that
    // differs is written out, one record field at a time.
    int same = frames;
    int32_t any = 0;
    float first = kUntrackedPitch;   // the first record's pitch
    if (codes != nullptr && codes == context->noteStreams[index] && context->steadyStreams[index]) {
        // A held note: one pitch, no codes. The engine keeps the pitch beside the flag, which
        // spares a reach into the stream, long out of the cache by now.
        if (pitches)
            first = context->steadyPitches[index];
    } else if (pitches && frames > 0) {
        first = pitches[0].pitch;
        osckernels::scanNotes(pitches, frames, first, same, any);
    } else if (codes) {
        for (int i = 0; i < frames; ++i) any |= codes[i].oscCode;
    }
    samePitch = same == frames;
    if (samePitch) {
        const uint32_t bits = std::bit_cast<uint32_t>(first);
        if (constantPitchFrames < frames || constantPitchBits != bits) {
            std::fill(pitchBuff, pitchBuff + frames, std::bit_cast<float>(bits));
            constantPitchBits = bits;
            constantPitchFrames = frames;
        }
    } else {
        for (int i = 0; i < frames; ++i) pitchBuff[i] = pitches[i].pitch;
        constantPitchFrames = 0;
    }

    noStart = true;
    if (any == 0) {
        if (zeroCodeFrames < frames) {
            std::fill(retrigBuff, retrigBuff + frames, 0);
            zeroCodeFrames = frames;
        }
    } else {
        // Counted as a whole rather than folded into the flag a sample at a time, so that the
        // loop runs on vectors.
        int32_t* const out = retrigBuff;
        int32_t starts = 0;
        for (int i = 0; i < frames; ++i) {
            const int32_t code = codes[i].oscCode;
            out[i] = code;
            starts += code == 1;
        }
        noStart = starts == 0;
        zeroCodeFrames = 0;
    }
}

void VoiceOscillator::renderMode(int frames, const float* P, int n, float J, float width, const float* controlA,
                                 const float* controlB, const float* mix) {
    const OscillatorParams& p = *params;
    const GeneratorInputs common{P, retrigBuff, currentWaveSet, n, pitchOffsets, leftGains, rightGains, p.phaseMode, J};
    switch (p.mode) {
    case OscillatorParams::Noise: {
        const NoiseGenerator::Inputs in{common, ctrlBBuffI, mix, width};
        noise.render(frames, in);
        std::copy(noise.outLeft, noise.outLeft + frames, oscFltL);
        std::copy(noise.outRight, noise.outRight + frames, oscFltR);
        NoiseFilter::Inputs f;
        f.sampleRate = int(context->sampleRate);
        f.inLeft = oscFltL, f.inRight = oscFltR, f.outLeft = oscL, f.outRight = oscR;
        f.cutScratch = oscCalcCut, f.resScratch = oscCalcRes;
        f.controlB = controlB, f.wavetableMix = mix;
        f.keyTracking = p.keyTracking != 0;
        if (f.keyTracking) {
            f.cutoffSource = P;
            f.highPass = p.controlA.target() > 0.5f;
            f.pitchOffset = pitchOffsets[0];
        } else {
            f.cutoffSource = controlA;
        }
        // A fixed noise seed also restarts the filter with every note.
        f.retrig = J != 0.0f ? retrigBuff : nullptr;
        noiseFilter.process(frames, f);
        break;
    }
    case OscillatorParams::Fm:
    case OscillatorParams::HardFm: {
        const FmGenerator::Inputs in{common, currentWave, controlA, controlB, mix};
        if (p.mode == OscillatorParams::Fm)
            fm.renderFm(frames, in);
        else
            hardFm.renderHardFm(frames, in);
        break;
    }
    case OscillatorParams::AmSync: {
        const AmSyncGenerator::Inputs in{common, controlA, controlB, mix};
        amSync.render(frames, in);
        break;
    }
    case OscillatorParams::SawPwm: {
        // The factor is read once a block, from the block's first control A value.
        const int harmonic = int(controlA[0] * 3.99f) + 1;
        const SawPwmGenerator::Inputs in{common, harmonic, controlB, ctrlBBuffI, mix};
        sawPwm.render(frames, in);
        break;
    }
    case OscillatorParams::Vowel: {
        const VowelGenerator::Inputs in{common, controlA, controlB, mix};
        vowel.render(frames, in);
        break;
    }
    default: break;
    }
}
