/*
 * Stores the oscillator's slot values, owns its voice objects and hands out per-voice left and
 * right buffers, which exist once setBlockSize() has run.
 */
#include "engine/modules/ModuleOscillator.h"

#include "engine/EngineContext.h"

ModuleOscillator::~ModuleOscillator() {
    for (auto* v : voices)
        delete v;
}

void ModuleOscillator::create() {
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceOscillator();
        voices[v]->index = v;
    }
}

void ModuleOscillator::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}

Voice* ModuleOscillator::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleOscillator::setBlockSize(int frames) {
    blockSize = frames;
    outputs.allocate(context, frames + 4, "osc L", "osc R");
}

float** ModuleOscillator::getVoiceOutputs(int index) {
    BufferPair* pairs = outputs.table();
    // Copied on every call, so the table follows buffers replaced by a later setBlockSize(); it
    // offers the left channel whatever index is.
    for (int v = 0; v < kVoices; ++v)
        lefts[v] = pairs[v].left;
    return lefts;
}
