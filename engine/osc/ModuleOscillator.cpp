#include "engine/osc/ModuleOscillator.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/osc/MixedTables.h"

// clang-format off
const float ModuleOscillator::kPoolA[kBagSize] = {4084, 3694, 1063, 1164, 2624, 1240, 1650, 3870, 1459, 2661, 2434, 879, 3265, 1428, 1203, 2795, 2690, 4065};
const float ModuleOscillator::kPoolB[kBagSize] = {1759, 3681, 3217, 713, 598, 715, 1967, 4010, 3535, 2296, 157, 2075, 2086, 1524, 3929, 231, 1088, 82};
// clang-format on

ModuleOscillator::ModuleOscillator() = default;

ModuleOscillator::~ModuleOscillator() {
    for (VoiceOscillator* v : voices_) delete v;
}

void ModuleOscillator::create() {
    setupBag_ = PhaseBag(kPoolA, kPoolB, kBagSize);
    startBag_ = PhaseBag(kPoolA, kPoolB, kBagSize);
    for (int v = 0; v < kVoices; ++v) {
        auto* voice = new VoiceOscillator();
        voice->index = v;
        voice->init(&params, &setupBag_, context, sharedSlots_, &startBag_);
        voice->matrix = matrix;
        voices_[v] = voice;
    }
    for (int j = 0; j < unison::kMaxVoices; ++j) sharedSlots_[j] = TableReader::StartSlot{setupBag_.draw(), 0.0f, 0};
}

void ModuleOscillator::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kSlots) params.parameters[slot] = parameter;
}

void ModuleOscillator::updatePitchOffset() {
    params.pitchOffset = unison::fineCurve(params.fine) + 12.0f * float(params.octave) + float(params.semitone);
}

void ModuleOscillator::updatePhaseMode() {
    const float p = params.phase;
    if (p >= 0.06f) {
        params.phaseMode = 2;
        params.phaseValue = std::clamp(p * 1.137f - 0.06f, 0.0f, 1.0f);
    } else if (p >= 0.03f) {
        params.phaseMode = 2;
        params.phaseValue = 0.0001f;
    } else {
        params.phaseValue = 0.0f;
        params.phaseMode = params.analog ? 1 : 0;
    }
}

void ModuleOscillator::setParameter(int slot, float v) {
    auto option = [&](int count) { return std::clamp(int(v * 999.99f), 0, count - 1); };
    switch (slot) {
    case 0:
        params.mode = option(OscillatorParams::kModes);
        pending = 1;
        break;
    case 1: params.octave = int(v * 8.99f) - 4; updatePitchOffset(); break;
    case 2: params.semitone = int(v * 22.99f) - 11; updatePitchOffset(); break;
    case 3: params.fine = v; updatePitchOffset(); break;
    case 4: params.controlA.setTarget(v); break;
    case 5: params.controlB.setTarget(v); break;
    case 6: params.phase = v; updatePhaseMode(); break;
    case 7: params.wave = option(49); break;
    case 8: params.wavetableMix.setTarget(v); break;
    case 9: params.unisonDetune = v; break;
    case 10: params.unisonDensity = v; break;
    case 11: params.unisonCount = option(unison::kMaxVoices); break;
    case 12: params.intervalSet = option(unison::kIntervalSets); break;
    case 13: params.unisonWidth = v; break;
    case 14: params.analog = int(v * 1.99f); updatePhaseMode(); break;
    case 15: params.invert = int(v * 1.99f); break;
    case 16: params.keyTracking = int(v * 1.99f); break;
    default: break;
    }
}

void ModuleOscillator::setBlockSize(int frames) {
    params.controlA.init(frames, context);
    params.controlB.init(frames, context);
    params.wavetableMix.init(frames, context);
    const int64_t floats = voices_[0]->scratchFloats(frames);
    float* scratch = context->allocateBuffer(static_cast<int>(floats), "osc generators");
    for (VoiceOscillator* v : voices_) v->allocateBuffers(frames, scratch, floats);
}

void ModuleOscillator::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    // A reader keeps its increment while its note's quantised pitch holds; that increment came
    // from the old rate's table, and the next note at the same pitch would keep it.
    auto forget = [](TableReader* readers, int count) {
        for (int i = 0; i < count; ++i) readers[i].lastPitchIndex = -1;
    };
    for (VoiceOscillator* v : voices_) {
        if (!v) continue;
        forget(v->classic.readers, ClassicGenerator::kUnison);
        forget(v->noise.readers, unison::kMaxVoices);
        forget(v->amSync.masters, unison::kMaxVoices);
        forget(v->amSync.slaves, unison::kMaxVoices);
        forget(v->sawPwm.readers, unison::kMaxVoices);
        forget(v->vowel.readers, unison::kMaxVoices);
        for (FmGenerator* fm : {&v->fm, &v->hardFm}) forget(&fm->readers[0][0], unison::kMaxVoices * 3);
    }
}

Voice* ModuleOscillator::getVoice(int index) { return index >= 0 && index < kVoices ? voices_[index] : nullptr; }

float** ModuleOscillator::getVoiceOutputs(int) {
    for (int v = 0; v < kVoices; ++v) lefts_[v] = voices_[v]->output().left;
    return lefts_;
}

BufferPair* ModuleOscillator::getBusOutputs(int) {
    for (int v = 0; v < kVoices; ++v) pairs_[v] = voices_[v]->output();
    return pairs_;
}

void ModuleOscillator::render(int frames, int usage) {
    if (pending) {
        for (VoiceOscillator* v : voices_) v->tick();
        pending = 0;
    }
    // A few of the premixed tables the readers missed in earlier blocks, before any voice reads:
    // a chord of new notes fills its tables over the blocks after its first, a few for every
    // stretch of frames (the readers mix the missing ones' points as they read them, to the same
    // values). No more credit is kept than the block's own frames (or one fill) give.
    // The tables filled ahead when the patch was set are only taken into the index.
    premixCredit_ = std::min(premixCredit_ + frames, std::max(frames, kPremixFramesPerFill));
    if (MixedTables* mixed = context->mixedTables.get()) {
        mixed->adopt();
        if (premixCredit_ >= kPremixFramesPerFill)
            premixCredit_ -= kPremixFramesPerFill *
                             mixed->fillNotedBefore(premixCredit_ / kPremixFramesPerFill, context->renderedFrames);
    }
    params.controlA.process(frames, sampleRate);
    params.controlB.process(frames, sampleRate);
    params.wavetableMix.process(frames, sampleRate);
    auto active = [&](int v) { return context->voiceActive && context->voiceActive[v] && *context->voiceActive[v] != 0; };
    int order[kVoices];
    int count = 0;
    if (context->playMode > 3) {
        for (int v = 0; v < 16; ++v)
            if (active(v)) order[count++] = v;
        if (usage == 2) order[count++] = 16;
    } else if (active(16)) {
        order[count++] = 16;
    }
    // Each voice renders the whole block in turn, and its note starts draw from the shared bag and
    // read and write the shared slots. The voices go in the order of their first note start in the
    // block (then by number), so the draws follow the notes, as they would in blocks of one sample.
    if (count > 0) voices_[order[0]]->prefetchBlockState();
    int firstStart[kVoices];
    for (int k = 0; k < count; ++k) {
        const int v = order[k];
        const NoteEvent* stream = context->quietStreams[v] ? nullptr : context->noteStreams[v];
        int at = frames;
        if (stream)
            for (int i = 0; i < frames; ++i)
                if (stream[i].oscCode == 1) {
                    at = i;
                    break;
                }
        firstStart[v] = at;
    }
    for (int k = 1; k < count; ++k)
        for (int j = k; j > 0 && firstStart[order[j]] < firstStart[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    for (int k = 0; k < count; ++k) {
        if (k + 1 < count) voices_[order[k + 1]]->prefetchBlockState();
        voices_[order[k]]->render(frames, sampleRate, context->noteStreams[order[k]]);
    }
}
