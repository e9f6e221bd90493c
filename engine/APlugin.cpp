/*
 * Owns the sound modules and the modulation matrix and renders audio block by block. The
 * constructor creates the modules and links them through a shared context; prepare sizes their
 * buffers and must succeed before process gives anything but silence. Each block runs arpeggiator,
 * controllers and MIDI, then modulators, oscillators, mixer and filter, sums the voices and ends
 * in the effect chain. Stages pass data by registering buffer pointers with the matrix or the
 * context, so their order matters. Play-mode changes and note releases asked for elsewhere are
 * kept as requests and served at fixed points of a block.
 */
#include "engine/APlugin.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/ParameterIndexes.h"
#include "engine/BlockKernels.h"
#include "engine/ModuleFactories.h"
#include "engine/ModuleMatrix.h"
#include "engine/PeakMeter.h"
#include "engine/PitchTables.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "engine/env/ModuleEnvelope.h"
#include "engine/modules/ModuleExtControl.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/modules/ModuleFxChorus.h"
#include "engine/modules/ModuleFxDelay.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "engine/modules/ModuleFxPhaser.h"
#include "engine/modules/ModuleFxRever.h"
#include "engine/modules/ModuleLfo.h"
#include "engine/mix/MixKernels.h"
#include "engine/mix/ModuleMixer.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"
#include "engine/modules/ModulePerfomance.h"
#include "engine/modules/ModuleStepper.h"

namespace {

// Flush-to-zero and denormals-are-zero for the rendering thread; left set, as every effect does.
void flushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
    // Bit 15 (0x8000) turns tiny results into zero and bit 6 (0x0040) reads tiny operands as zero;
    // the OR keeps the other control bits, rounding among them. The register belongs to the
    // thread, so it is set in each block rather than once at start.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

struct ModuleRow {
    int index;        // array index
    const char* className;
    const char* shortName;
};
// Creation order (the envelopes before the LFOs); the array index is the module number.
const ModuleRow kModuleTable[APlugin::kModules] = {
    {0, "ModuleMidi", "midi"},
    {5, "ModuleEnvelope", "env1"},
    {6, "ModuleEnvelope", "env2"},
    {7, "ModuleEnvelope", "env3"},
    {8, "ModuleEnvelope", "env4"},
    {1, "ModuleLfo", "lfo1"},
    {2, "ModuleLfo", "lfo2"},
    {3, "ModuleLfo", "lfo3"},
    {4, "ModuleLfo", "lfo4"},
    {9, "ModuleOscillator", "osc1"},
    {10, "ModuleOscillator", "osc2"},
    {11, "ModuleOscillator", "osc3"},
    {12, "ModuleOscillator", "osc4"},
    {13, "ModuleMixer", "mix"},
    {14, "ModuleFilter", "filter"},
    {15, "ModuleFxShaper", "fx_shaper"},
    {16, "ModuleFxPhaser", "fx_phaser"},
    {17, "ModuleFxChorus", "fx_chorus"},
    {18, "ModuleFxDelay", "fx_delay"},
    {19, "ModuleFxRever", "fx_rever"},
    {20, "ModuleFxCompressor", "fx_compressor"},
    {21, "ModuleFxEqualizer", "fx_equalizer"},
    {22, "ModulePerfomance", "perfomance"},
    {23, "ModuleExtControl", "extcontrol"},
    {24, "ModuleStepper", "stepper1"},
    {25, "ModuleStepper", "stepper2"},
    {26, "ModuleArp", "arp1"},
};

// Any index outside 0 to 25 ends in the default branch and yields an arpeggiator, so a wrong
// number in the table would not show up as an error here.
Module* makeModule(int index) {
    if (index == 0)
        return new ModuleMidi();
    if (index >= 1 && index <= 4)
        return new ModuleLfo();
    if (index >= 5 && index <= 8)
        return createModuleEnvelope();
    if (index >= 9 && index <= 12)
        return new ModuleOscillator();
    switch (index) {
    case 13: return createModuleMixer();
    case 14: return createModuleFilter();
    case 15: return createModuleFxShaper();
    case 16: return createModuleFxPhaser();
    case 17: return createModuleFxChorus();
    case 18: return createModuleFxDelay();
    case 19: return createModuleFxRever();
    case 20: return createModuleFxCompressor();
    case 21: return createModuleFxEqualizer();
    case 22: return createModulePerfomance();
    case 23: return createModuleExtControl();
    case 24:
    case 25: return createModuleStepper();
    default: return createModuleArp();
    }
}

// Modes 0 to 3 and modes 4 and 5 form the two families. A number outside 0 to 5 is in neither, so
// a change to or from it does not trigger the all-notes-off in renderBlock.
bool isMono(int mode) { return mode >= 0 && mode <= 3; }
bool isPoly(int mode) { return mode == 4 || mode == 5; }

}  // namespace

APlugin::APlugin() {
    // Room is taken up front because renderBlock appends held notes while rendering.
    heldNotes.reserve(1024);
    sustainedNotes.reserve(1024);
    fillNoteFrequencyTable();
    matrix = std::make_unique<ModuleMatrix>();
    // Modules are created in table order but stored by their number. Each one gets the rates, the
    // context and the matrix before its create call, so these must exist by then.
    for (const ModuleRow& row : kModuleTable) {
        Module* m = makeModule(row.index);
        m->init(&rates, &context, matrix.get(), row.shortName);
        m->create();
        modules[row.index] = m;
    }
    buildParameterRoutes();

    // The first envelope is the amplitude envelope. The context borrows its pointer tables here,
    // and renderBlock reads them to decide which voices sound and how loud they are, so the
    // context must be filled before the matrix is given it.
    ModuleEnvelope* env1 = envelope(0);
    context.envelopeStage = env1->envelopeStage;
    context.voiceActive = env1->voiceActive;
    context.envelopePhase = env1->envelopePhase;
    context.envelopeStateB = env1->envelopeStateB;
    context.envelopeStateC = env1->envelopeStateC;
    context.envelopeIdleSince = env1->envelopeIdleSince;
    context.envelopeOutputs = env1->getVoiceOutputs(0);
    matrix->setContext(&context);
    midi()->linkEnvelope(env1->envelopeStage, env1->envelopePhase);
    env1->setAmplitude(true);
    initMatrixDestinations();
    for (int row = 0; row < ModuleExtControl::kRows; ++row)
        if (extControl()->rowValue(row) != 0.0f)
            extControl()->resetRow(row, 0.0f);
    // The oscillators read the tables at random; keep them resident (best effort).
    Wavetables::pin();
}

// The modules were handed a raw pointer to the matrix, so they are deleted before it.
APlugin::~APlugin() {
    for (auto*& m : modules) {
        delete m;
        m = nullptr;
    }
    matrix.reset();
    Wavetables::unpin();
}

// These casts are not checked at run time: they rely on makeModule putting the matching class at
// that index.
ModuleMidi* APlugin::midi() const { return static_cast<ModuleMidi*>(modules[kMidi]); }
ModuleExtControl* APlugin::extControl() const { return static_cast<ModuleExtControl*>(modules[kExtControl]); }
ModuleEnvelope* APlugin::envelope(int k) const { return static_cast<ModuleEnvelope*>(modules[kEnv1 + k]); }

// Only notes the new values and the derived rates; the buffers follow in prepare. A rate of 88200
// gives a rateRatio of 0.5. A rate that is not positive leaves the previous derived rates in
// place.
void APlugin::setSampleRateAndBlockSize(float rate, int frames) {
    sampleRate = rate;
    blockSize = frames;
    context.sampleRate = rate;
    context.blockSize = frames;
    if (rate > 0.0f) {
        rates.sampleRate = rate;
        rates.inverseRate = 1.0f / rate;
        rates.rateRatio = 44100.0f / rate;
    }
}

// Sizes everything for the current rate and block size. It returns false while either is still -1,
// and returns the earlier result when neither has changed, comparing the rate in whole hertz. The
// prepared flag is dropped before the work and raised only at the end, so a failure on the way
// leaves renderBlock producing silence.
bool APlugin::prepare() {
    if (blockSize == -1 || sampleRate == -1.0f)
        return false;
    if (blockSize == lastPreparedBlockSize && static_cast<int>(sampleRate) == lastPreparedRate)
        return prepared;
    prepared = false;
    // The voices' fixed buffers hold 8192 frames; a larger or empty block is refused.
    if (blockSize <= 0 || blockSize > kMaxBlockSize || !(sampleRate > 0.0f)) {
        // Zeroing the remembered pair makes the next call with real sizes try again instead of
        // returning the cached answer.
        lastPreparedBlockSize = lastPreparedRate = 0;
        return false;
    }
    context.sampleRate = sampleRate;
    context.blockSize = blockSize;
    context.pitchTables = setupFinePitchTables(sampleRate);
    context.clock.setRate(sampleRate);
    // The arena comes before the modules set their block sizes, and the failure flag is read after
    // them, so an allocation that fails during their setup is caught too.
    if (!context.allocateArena()) {
        lastPreparedBlockSize = lastPreparedRate = 0;
        return false;
    }
    for (Module* m : modules) {
        m->setSampleRate(sampleRate);
        m->setBlockSize(blockSize);
    }
    matrix->setBlockSize(blockSize);
    if (context.allocationFailed()) {
        lastPreparedBlockSize = lastPreparedRate = 0;
        return false;
    }
    lastPreparedBlockSize = blockSize;
    lastPreparedRate = static_cast<int>(sampleRate);
    static_cast<ModulePerfomance*>(modules[kPerfomance])->clearMacroOutputs();
    stealFade.prepare(sampleRate);
    // Comes after the block sizes are set, since the matrix must be given the buffers that belong
    // to the new setup.
    refreshSources();
    context.atRest = true;
    prepared = true;
    return true;
}

// Registers the modulation sources afresh with the matrix. renderBlock registers most of them
// again as each stage runs, so a source added here usually needs its line there as well.
void APlugin::refreshSources() {
    ModuleMatrix& m = *matrix;
    m.clearSources();
    ModuleMidi* mid = midi();
    m.setSource(kSrcArpStep, modules[kArp]->getVoiceOutputs(0));
    static const int kRowSources[ModuleExtControl::kRows] = {kSrcModWheel, kSrcBreath, kSrcFootPedal,
                                                             kSrcExpression, kSrcSustain, kSrcPitchWheel,
                                                             kSrcAftertouch};
    for (int row = 0; row < ModuleExtControl::kRows; ++row)
        m.setSourceShared(kRowSources[row], extControl()->rowOutput(row));
    m.setSource(kSrcVelocity, mid->velocityBuffers);
    m.setSource(kSrcKeyFollow, mid->keyFollowBuffers);
    m.setSource(kSrcRandomBipolar, mid->randomBipolarBuffers);
    m.setSource(kSrcRandomUnipolar, mid->randomUnipolarBuffers);
    m.setSourceShared(kSrcConstant10, mid->constant10);
    m.setSourceShared(kSrcConstant50, mid->constant50);
    m.setVelocityBuffers(mid->velocityBuffers, mid->inverseVelocityBuffers);
    m.setSource(kSrcStepper1, modules[kStepper1]->getVoiceOutputs(0));
    m.setSource(kSrcStepper2, modules[kStepper2]->getVoiceOutputs(0));
    for (int k = 0; k < 4; ++k) {
        m.setSource(kSrcEnv1 + k, modules[kEnv1 + k]->getVoiceOutputs(0));
        m.setSource(kSrcLfo1 + k, modules[kLfo1 + k]->getVoiceOutputs(0));
    }
    auto* perf = static_cast<ModulePerfomance*>(modules[kPerfomance]);
    // The four macros are registered together as soon as one of them is in use, the same test that
    // decides in renderBlock whether they are processed.
    if (m.useFlag(kSrcMod1) || m.useFlag(kSrcMod1 + 1) || m.useFlag(kSrcMod1 + 2) || m.useFlag(kSrcMod1 + 3))
        for (int k = 0; k < 4; ++k)
            m.setSource(kSrcMod1 + k, perf->getMacroOutputs(k));
    for (int k = 0; k < 4; ++k)
        m.setSource(kSrcOsc1 + k, modules[kOsc1 + k]->getVoiceOutputs(0));
}

// Clearing the countdown drops a rebuild that was still waiting, so renderBlock does not repeat
// the work a few blocks later.
void APlugin::rebuildMatrixNow() {
    matrix->rebuild();
    matrixRebuildCountdown = 0;
}

void APlugin::sumVoice(float* outLeft, float* outRight, const float* left, const float* right, const float* envelope,
                       const float* velocity, const float* inverseVelocity, float depth, int n) {
    // One pass: the voice scaled by its envelope (then by its velocity gain) and added to the
    // output, with the rounding of doing each step over the block. Nothing reads the scaled voice
    // itself: its buffers are the filter's outputs, written anew every block.
    const float* gain = nullptr;
    // The sign of depth picks the gain buffer: 0.3 uses velocity with amount 0.3, -0.3 uses the
    // inverse buffer with amount 0.3. A depth of 0 or a missing buffer leaves gain null and amount
    // 0.
    float amount = 0.0f;
    if (depth > 0.0f && velocity)
        gain = velocity, amount = depth;
    else if (depth < 0.0f && inverseVelocity)
        gain = inverseVelocity, amount = -depth;
    mixkernels::addVoice(outLeft, outRight, left, right, envelope, gain, amount, n);
}

void APlugin::process(float* left, float* right, int frames) {
    if (frames <= 0)
        return;
    // The clock moves only after the block, so while rendering it still stands at the block's
    // first frame.
    renderBlock(left, right, frames);
    // Time passes with every frame the host asks for, rendered or silenced, so the engine's time
    // rules follow the audio and never the speed at which blocks are asked for.
    context.clock.advance(frames);
    context.renderedFrames += frames;
}

void APlugin::renderBlock(float* left, float* right, int frames) {
    flushDenormals();
    if (!prepared || frames > blockSize) {
        // Not prepared (or asked for more than it was prepared for): silence, never a write past
        // the engine's buffers.
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
        std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    ModuleMatrix& m = *matrix;
    ModuleMidi* mid = midi();
    auto* arp = static_cast<ModuleArp*>(modules[kArp]);
    auto* ext = extControl();

    // 1. Matrix rebuild countdown.
    if (matrixRebuildCountdown != 0) {
        // The countdown is in units of 128 frames, plus one per block so that short blocks make
        // progress too. A block of 512 frames takes off 5, one of 64 frames takes off 1.
        matrixRebuildCountdown -= frames / 128 + 1;
        if (matrixRebuildCountdown <= 0)
            rebuildMatrixNow();
    }
    // 2-3. Arpeggiator.
    arp->process(frames, m.useFlag(kSrcArpStep));
    m.setSource(kSrcArpStep, arp->getVoiceOutputs(0));
    if (arp->outputCount != 0)
        mid->resetBlockEvents();
    // 4-5. Play-mode family change and pending all-notes-off.
    if (requestedPlayMode != appliedPlayMode &&
        ((isMono(requestedPlayMode) && isPoly(appliedPlayMode)) || (isPoly(requestedPlayMode) && isMono(appliedPlayMode))))
        allNotesOff(frames - 1);
    // The request is cleared before it is served, so it acts once. A panic at the end of one block
    // or during a patch load therefore releases its notes here, in the next block.
    if (allNotesOffRequest) {
        allNotesOffRequest = 0;
        allNotesOff(frames - 1);
    }
    // 6. Arpeggiator events.
    for (int i = 0; i < arp->outputCount; ++i) {
        const ArpEvent& e = arp->outputEvents[i];
        // Kind 1 starts a note and kind 2 ends it; other kinds are ignored. Each start adds an
        // entry to heldNotes, so the same note can be listed twice.
        if (e.kind == 1) {
            context.updateNoteClock(e.offset);
            mid->noteOnToVoices(e.offset, e.note, e.velocity);
            heldNotes.push_back(e.note);
        } else if (e.kind == 2) {
            mid->noteOffToVoices(e.offset, e.note);
            removeNote(heldNotes, e.note);
        }
    }
    // 7.
    arp->clearQueues();
    // 8. Controllers and MIDI voices.
    ext->tick(frames);
    // The order must match the controller module's rows, and refreshSources holds the same list,
    // so a change belongs in both.
    static const int kRowSources[ModuleExtControl::kRows] = {kSrcModWheel, kSrcBreath, kSrcFootPedal,
                                                             kSrcExpression, kSrcSustain, kSrcPitchWheel,
                                                             kSrcAftertouch};
    for (int row = 0; row < ModuleExtControl::kRows; ++row)
        m.setSourceShared(kRowSources[row], ext->rowOutput(row));
    // Row 5 is the pitch wheel. Its output must be ready for this block, which is why the
    // controllers tick before the MIDI voices are processed.
    mid->process(frames, ext->rowOutput(5));
    // 9. MIDI buffers.
    m.setSource(kSrcVelocity, mid->velocityBuffers);
    m.setSource(kSrcKeyFollow, mid->keyFollowBuffers);
    m.setSource(kSrcRandomBipolar, mid->randomBipolarBuffers);
    m.setSource(kSrcRandomUnipolar, mid->randomUnipolarBuffers);
    m.setSourceShared(kSrcConstant10, mid->constant10);
    m.setSourceShared(kSrcConstant50, mid->constant50);
    m.setVelocityBuffers(mid->velocityBuffers, mid->inverseVelocityBuffers);
    context.pitchBuffers = mid->pitchBuffers;
    context.eventMasks = mid->eventMasks;
    // For a steady stream the pitch of its first entry is taken for the whole block; a voice
    // without a stream, or with a changing one, gets 0 instead.
    for (int v = 0; v < kVoices; ++v) {
        context.noteStreams[v] = mid->noteStreams[v];
        context.quietStreams[v] = !mid->wroteCodes(v);
        context.steadyStreams[v] = mid->steadyStream(v);
        context.steadyPitches[v] =
            context.steadyStreams[v] && context.noteStreams[v] ? context.noteStreams[v][0].pitch : 0.0f;
    }
    // 10. Voice activity from the amplitude envelope.
    for (int v = 0; v < kVoices; ++v)
        *context.voiceActive[v] = *context.envelopeStage[v] != 0 ? 1 : 0;
    // 11. Step modulators.
    for (int k = 0; k < 2; ++k) {
        auto* stepper = static_cast<ModuleStepper*>(modules[kStepper1 + k]);
        // The arpeggiator's state is handed over before the stepper runs. The restart markers are
        // zeroed only after the LFO stage, so they must not be cleared earlier.
        stepper->arpOn = arp->on;
        stepper->arpMarkers = arp->restartMarkers;
        const int use = m.useFlag(kSrcStepper1 + k);
        // The flag from the matrix is nonzero when something uses this source. An unused modulator
        // is not processed, but its buffers are registered all the same.
        if (use)
            stepper->process(frames, use);
        m.setSource(kSrcStepper1 + k, stepper->getVoiceOutputs(0));
    }
    // A stolen voice's new note starts its amplitude from silence, as a free voice's does; the old
    // sound fades out in the voice sum (below) instead of jumping.
    for (int v = 0; v < 16; ++v)
        envelope(0)->startFromSilence(v, mid->poly().stealCount(v) > 0 ? mid->poly().stealTime(v, 0) : -1);
    // 12. Envelopes: env1 always.
    for (int k = 0; k < 4; ++k) {
        ModuleEnvelope* env = envelope(k);
        // The first envelope runs even when no modulation uses it, because the voice sum
        // multiplies by its output and its stage decides which voices are active.
        const int use = k == 0 ? 1 : m.useFlag(kSrcEnv1 + k);
        if (use)
            env->process(frames, k == 0 ? 1 : use);
        // One bit for each voice whose output holds over these frames: voices 0 and 3 give 1 + 8 =
        // 9. The mask has 32 bits, which limits the number of voices.
        uint32_t held = 0;
        for (int v = 0; v < kVoices; ++v)
            if (env->holds(v, frames))
                held |= 1u << v;
        m.setSource(kSrcEnv1 + k, env->getVoiceOutputs(0), held);
    }
    // 13. LFOs.
    for (int k = 0; k < 4; ++k) {
        auto* lfo = static_cast<ModuleLfo*>(modules[kLfo1 + k]);
        const int use = m.useFlag(kSrcLfo1 + k);
        if (use)
            lfo->process(frames, use);
        m.setSource(kSrcLfo1 + k, lfo->getVoiceOutputs(0));
    }
    // 14.
    arp->zeroRestartMarkers();
    // 15. Performance macros.
    if (m.useFlag(kSrcMod1) || m.useFlag(kSrcMod1 + 1) || m.useFlag(kSrcMod1 + 2) || m.useFlag(kSrcMod1 + 3)) {
        auto* perf = static_cast<ModulePerfomance*>(modules[kPerfomance]);
        perf->process(frames);
        for (int k = 0; k < 4; ++k) {
            float** outputs = perf->getMacroOutputs(k);
            // An unmodulated macro is its smoother's block, which holds one value once settled.
            uint32_t held = 0;
            // A voice is marked only when its output pointer is the smoother's own buffer and the
            // smoother is in state 0. A voice with a separate buffer is left unmarked, as its
            // values may differ from frame to frame.
            if (outputs != nullptr && perf->smoother(k).state() == 0)
                for (int v = 0; v < kVoices; ++v)
                    if (outputs[v] == perf->smootherBuffer(k))
                        held |= 1u << v;
            m.setSource(kSrcMod1 + k, outputs, held);
        }
    }
    // 16. Oscillators the mixer lets through.
    auto* mixer = static_cast<ModuleMixer*>(modules[kMix]);
    BufferPair* oscBus[4];
    for (int k = 0; k < 4; ++k) {
        auto* osc = static_cast<ModuleOscillator*>(modules[kOsc1 + k]);
        if (mixer->isOscillatorAudible(k))
            osc->render(frames, m.useFlag(kSrcOsc1 + k));
        m.setSource(kSrcOsc1 + k, osc->getVoiceOutputs(0));
        oscBus[k] = osc->getBusOutputs(0);
    }
    // 17-18. Mixer and filter.
    mixer->process(frames, oscBus);
    auto* filter = static_cast<ModuleFilter*>(modules[kFilter]);
    filter->processFilter(frames, mixer->getBusOutputs(0), mixer->getBusOutputs(1));
    // 19-20. Voice sum.
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
    BufferPair* voicesOut = filter->getBusOutputs(0);
    // Modes above 3 sum voices 0 to 15. The other modes use voice 16 alone, so the loop below runs
    // once and leaves out the steal handling.
    const bool poly = context.playMode > 3;
    PolyNoteAllocator& allocator = mid->poly();
    for (int v = poly ? 0 : 16; v < (poly ? 16 : 17); ++v) {
        const bool summed =
            *context.voiceActive[v] != 0 && voicesOut != nullptr && context.envelopeOutputs[v] != nullptr;
        if (summed)
            sumVoice(left, right, voicesOut[v].left, voicesOut[v].right, context.envelopeOutputs[v],
                     mid->velocityBuffers[v], mid->inverseVelocityBuffers[v], velocityDepth, frames);
        if (!poly)
            continue;
        // A stolen voice fades its old sound out instead of jumping to the new note.
        const int steals = allocator.stealCount(v);
        // The allocator may count more steals than fit here. The copy stops at kMaxSteals and the
        // count passed to apply is capped the same way, so the unfilled entries are not counted as
        // times.
        int times[StealFade::kMaxSteals];
        for (int k = 0; k < steals && k < StealFade::kMaxSteals; ++k)
            times[k] = allocator.stealTime(v, k);
        StealFade::VoiceBlock block{};
        if (summed) {
            block = {voicesOut[v].left, voicesOut[v].right, context.envelopeOutputs[v], nullptr, 0.0f};
            // The same choice by sign as in sumVoice. The two must stay alike, or the fading sound
            // would have another level than the voice had in the sum.
            if (velocityDepth > 0.0f && mid->velocityBuffers[v])
                block.gain = mid->velocityBuffers[v], block.amount = velocityDepth;
            else if (velocityDepth < 0.0f && mid->inverseVelocityBuffers[v])
                block.gain = mid->inverseVelocityBuffers[v], block.amount = -velocityDepth;
        }
        // This also runs for a voice that was not summed, with null in place of its block, so
        // apply has to accept null.
        stealFade.apply(v, summed ? &block : nullptr, times, steals < StealFade::kMaxSteals ? steals : StealFade::kMaxSteals,
                        left, right, frames);
    }
    // The steal records are read twice in a block, by startFromSilence before the envelopes and by
    // the fade above. Cleared earlier they would be lost to the fade; left in place they would act
    // again in the next block.
    allocator.clearSteals();
    for (int v = 0; v < kVoices && context.atRest; ++v)
        if (*context.envelopeStage[v] != 0)
            context.atRest = false;
    // 21. Deferred play mode.
    if (requestedPlayMode != appliedPlayMode) {
        // The new mode is routed after the voice sum, so the voices of this block are rendered
        // wholly in the old one. The factor is about 1/999: mode 4 becomes 0.004004, which times
        // 999.99, the scale selectsComb uses, truncates back to 4.
        appliedPlayMode = requestedPlayMode;
        routeValue(0, static_cast<float>(requestedPlayMode) * 0.001001001f);
    }
    // 22. Silence tail.
    if (isSilent(left, frames) && isSilent(right, frames) && outputSilent) {
        // The tail counts down only when the dry sum is silent and the previous block's output was
        // silent too, so a ringing delay or reverb keeps the effects running. Once it is used up,
        // the block ends here with its silent buffers.
        if (silenceTail < 1)
            return;
        silenceTail -= frames;
        if (silenceTail < 1) {
            silenceTail = 0;
            return;
        }
    } else {
        const float tempo = context.tempo > 1.0f ? context.tempo : 1.0f;
        const float rate = context.pitchTables ? context.pitchTables->dspSampleRate : sampleRate;
        // Four beats plus 256 frames. At 44100 Hz and tempo 120 that is 88200 + 256 = 88456
        // frames; with silent blocks of 512 frames the effects run for 172 more blocks and are
        // skipped from the 173rd on. Tempo is held at 1 or more, which bounds the tail at 240
        // seconds.
        silenceTail = static_cast<int32_t>(rate * 240.0f / tempo + 256.0f);
    }
    // 23. Effect chain.
    Module* shaper = modules[kFxShaper];
    Module* phaser = modules[kFxPhaser];
    auto* eq = static_cast<ModuleFxEqualizer*>(modules[kFxEqualizer]);
    if (phaserFirst) {
        phaser->processStereo(frames, left, right);
        shaper->processStereo(frames, left, right);
    } else {
        shaper->processStereo(frames, left, right);
        phaser->processStereo(frames, left, right);
    }
    modules[kFxChorus]->processStereo(frames, left, right);
    eq->processStage1(frames, left, right);
    // The two opposite tests make the reverb run exactly once, either ahead of the compressor and
    // delay or behind both. The equalizer's three stages keep their places in either case.
    if (reverbEarly)
        modules[kFxRever]->processStereo(frames, left, right);
    modules[kFxCompressor]->processStereo(frames, left, right);
    eq->processStage2(frames, left, right);
    modules[kFxDelay]->processStereo(frames, left, right);
    if (!reverbEarly)
        modules[kFxRever]->processStereo(frames, left, right);
    eq->processStage3(frames, left, right);
    // 24-25.
    outputSilent = isSilent(left, frames) && isSilent(right, frames);
    if (!outputSilent)
        context.atRest = false;
    // Counts rendered blocks, not frames. The panic comes after this block's audio is finished, so
    // its effect is first heard in the next one.
    if (panicCountdown != 0 && --panicCountdown == 0)
        panic();
    // 26. Peak meters.
    const float decay = 2.0f * (context.pitchTables ? context.pitchTables->dspInverseRate : 1.0f / sampleRate);
    peakLeft = meterPeak(peakLeft, left, frames, decay);
    peakRight = meterPeak(peakRight, right, frames, decay);
    // The last decay step of a block may overshoot below zero; the meters never show that.
    peakLeft = peakLeft > 0.0f ? peakLeft : 0.0f;
    peakRight = peakRight > 0.0f ? peakRight : 0.0f;
    // 27.
    context.startFlag = 0;
}

namespace {
// Menu values are decoded by scaling and truncating: 5/999 times 999.99 is about 5.005 and gives
// entry 5. Just the two filter type parameters can select the comb.
bool selectsComb(int index, float value) {
    return (index == P::flt1_type || index == P::flt2_type) && static_cast<int>(value * 999.99f) == FilterParams::Combo;
}
}  // namespace

// Provides the comb lines ahead of the change, so a caller runs this before setting the value
// itself. Other parameters and filter types do nothing here.
void APlugin::prepareForValue(int index, float value, float rate) {
    if (selectsComb(index, value)) static_cast<ModuleFilter*>(modules[kFilter])->provideCombLines(rate);
}

// Answers false once the lines have been asked for, so a caller needs prepareForValue only for the
// first selection of the comb.
bool APlugin::needsPreparationFor(int index, float value) const {
    return selectsComb(index, value) && !static_cast<const ModuleFilter*>(modules[kFilter])->combLinesAskedFor();
}

// Clears the filter's comb lines, the effect tails and the envelopes and sends the sequencers back
// to step 0. The notes themselves are only requested off, because the release needs a frame
// position inside a block, which renderBlock supplies.
void APlugin::panic() {
    static_cast<ModuleFilter*>(modules[kFilter])->clearCombLines();
    static_cast<ModuleFxChorus*>(modules[kFxChorus])->clearTail();
    static_cast<ModuleFxPhaser*>(modules[kFxPhaser])->clearTail();
    static_cast<ModuleFxDelay*>(modules[kFxDelay])->clearTail();
    static_cast<ModuleFxRever*>(modules[kFxRever])->clearTail();
    for (int k = 0; k < 4; ++k)
        envelope(k)->resetVoices();
    static_cast<ModuleStepper*>(modules[kStepper1])->currentStep = 0;
    static_cast<ModuleStepper*>(modules[kStepper2])->currentStep = 0;
    static_cast<ModuleArp*>(modules[kArp])->currentStep = 0;
    allNotesOffRequest = 1;
    // The voices are silent and the tails cleared: nothing a glide could be heard in is left.
    context.atRest = true;
}

// Loads a whole patch; values must hold kParameters entries in parameter order.
void APlugin::takePatch(const float* values) {
    // Voices and tails cleared first, so that the values are taken at once: the blocks after a load
    // glide no value from the patch before it.
    panic();
    // The flag is saved and put back rather than cleared, so a caller that had already set it
    // keeps it.
    const bool atOnce = context.takeAtOnce;
    context.takeAtOnce = true;
    for (int i = 0; i < kParameters; ++i) setParameter(i, values[i]);
    // The wheel nudged, so that its listeners see a change even where it equals the old value.
    const float m = values[P::mod_wheel];
    // A wheel at 0.5 is set to 0.495, the matrix is rebuilt, and then 0.5 is set again, so the
    // final change reaches the new matrix. A wheel at 0 is left alone, since 0.99 times 0 would be
    // no change.
    if (m > 0.0f) setParameter(P::mod_wheel, 0.99f * m);
    rebuildMatrixNow();
    if (m > 0.0f) setParameter(P::mod_wheel, m);
    context.takeAtOnce = atOnce;
}

// Any nonzero k means the second stepper, so no value of k reaches past the pair.
int APlugin::stepperStep(int k) const {
    return static_cast<ModuleStepper*>(modules[kStepper1 + (k ? 1 : 0)])->currentStep;
}

int APlugin::arpStep() const { return static_cast<ModuleArp*>(modules[kArp])->currentStep; }

// The matrix's flag is also passed to the modules as a number and may be other than 1, so it is
// reduced to 0 or 1 for the caller.
int APlugin::sourceUsed(int sourceId) const { return matrix->useFlag(sourceId) != 0 ? 1 : 0; }
