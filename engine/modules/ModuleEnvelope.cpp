/*
 * Owns one envelope per voice and renders those the current play mode needs. create() hands matrix
 * and context to the voices, so both must be set before it, and it must run before setBlockSize(),
 * resetVoices() or process(), which use the voices directly.
 */
#include "engine/modules/ModuleEnvelope.h"

#include "engine/EngineContext.h"

ModuleEnvelope::ModuleEnvelope() = default;

ModuleEnvelope::~ModuleEnvelope() {
    for (auto* v : voices)
        delete v;
}

void ModuleEnvelope::create() {
    for (int v = 0; v < kVoices; ++v) {
        auto* voice = new VoiceEnvelope();
        voice->index = v;
        voice->matrix = matrix;
        voice->context = context;
        voices[v] = voice;
        // These tables point into the voice itself, so readers see its live state without a
        // per-block copy, but only while the voice exists.
        envelopeStage[v] = &voice->stageCopy;
        voiceActive[v] = &voice->sounding;
        envelopePhase[v] = &voice->phase;
        envelopeStateB[v] = &voice->levelAtStart;
        envelopeStateC[v] = &voice->freshStart;
    }
}

void ModuleEnvelope::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}

void ModuleEnvelope::setBlockSize(int frames) {
    for (int v = 0; v < kVoices; ++v) {
        voices[v]->setBlockSize(frames, context);
        outputs[v] = voices[v]->buffer;
    }
}

Voice* ModuleEnvelope::getVoice(int index) {
    return index >= 0 && index < kVoices ? voices[index] : nullptr;
}

void ModuleEnvelope::resetVoices() {
    for (auto* v : voices)
        v->reset();
}

void ModuleEnvelope::process(int n, int useLevel) {
    const bool poly = context->playMode > 3;
    for (int v = 0; v < kVoices; ++v) {
        if (!amplitude) {
            // Modulation envelopes follow the voices that sound, and voice 16 when asked for it.
            const bool wanted = v == 16 ? (!poly || useLevel == 2) : poly;
            // With playMode 4 and useLevel 1, active voices 0 to 15 render and voice 16 does not;
            // useLevel 2 adds voice 16 even when inactive.
            const bool active = context->voiceActive && *context->voiceActive[v] != 0;
            if (!wanted || (!active && !(v == 16 && useLevel == 2)))
                continue;
        }
        voices[v]->render(n, sampleRate, context->noteStreams[v], amplitude);
    }
}
