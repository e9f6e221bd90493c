/*
 * Owns the voice envelopes, lets them share one parameter set and chooses which of them render in
 * a block. create() has to run first, because setBlockSize(), resetVoices() and process() use the
 * voice pointers unchecked. setBlockSize() must follow before rendering yields anything, as a
 * voice without a buffer returns at once.
 */
#include "engine/env/ModuleEnvelope.h"

#include "engine/EngineContext.h"

ModuleEnvelope::~ModuleEnvelope() {
    for (VoiceEnvelope* v : voices) delete v;
}

void ModuleEnvelope::create() {
    for (int v = 0; v < kVoices; ++v) {
        auto* voice = new VoiceEnvelope();
        voice->index = v;
        voice->matrix = matrix;
        voice->context = context;
        // Each voice reads this module's own params, so a setParameter() call reaches them all at
        // their next render.
        voice->params = &params;
        voices[v] = voice;
        // Points at the copy written when a block is done, not at the stage that moves within it.
        envelopeStage[v] = &voice->stageCopy;
        voiceActive[v] = &voice->sounding;
        envelopePhase[v] = &voice->phase;
        envelopeStateB[v] = &voice->levelAtStart;
        envelopeStateC[v] = &voice->freshStart;
        envelopeIdleSince[v] = &voice->idleSince;
    }
}

void ModuleEnvelope::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kSlots) params.parameters[slot] = parameter;
}

void ModuleEnvelope::setParameter(int slot, float v) {
    // Maps 0 to 1 onto selections 0 to 2: 0.5 gives 1.495, so 1, and a full 1.0 gives 2.99, so 2
    // and not 3.
    const int curve = int(v * 2.99f);
    switch (slot) {
    case 0: params.attack = v; break;
    case 1: params.decay = v; break;
    case 2: params.sustain = v; break;
    case 3: params.slopeTime = v; break;
    case 4: params.slopeLevel = v; break;
    case 5: params.release = v; break;
    case 6: params.attackCurve = curve; break;
    case 7: params.decayCurve = curve; break;
    case 8: params.slopeCurve = curve; break;
    case 9: params.releaseCurve = curve; break;
    default: break;
    }
}

void ModuleEnvelope::setBlockSize(int frames) {
    for (int v = 0; v < kVoices; ++v) {
        voices[v]->setBlockSize(frames, context);
        // Each call allocates new buffers, so the published pointers must be renewed with them.
        outputs[v] = voices[v]->buffer;
    }
}

Voice* ModuleEnvelope::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleEnvelope::resetVoices() {
    for (VoiceEnvelope* v : voices) v->reset();
}

void ModuleEnvelope::process(int n, int useLevel) {
    // The envelopes read only the codes: a stream known to hold none is as good as none.
    auto stream = [&](int v) { return context->quietStreams[v] ? nullptr : context->noteStreams[v]; };
    // Idle voices are visited too: the render after a release ends is what clears the buffer and
    // drops the sounding flag.
    if (params.amplitude) {
        for (int v = 0; v < kVoices; ++v) voices[v]->render(n, sampleRate, stream(v));
        return;
    }
    auto active = [&](int v) { return context->voiceActive && context->voiceActive[v] && *context->voiceActive[v] != 0; };
    // Above 3 the sixteen poly voices play; otherwise voice 16 alone does.
    if (context->playMode > 3) {
        for (int v = 0; v < 16; ++v)
            if (active(v)) voices[v]->render(n, sampleRate, stream(v));
        if (useLevel == 2) voices[16]->render(n, sampleRate, stream(16));
    } else if (active(16) || useLevel == 2) {
        voices[16]->render(n, sampleRate, stream(16));
    }
}
