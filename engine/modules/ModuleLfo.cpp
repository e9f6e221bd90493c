#include "engine/modules/ModuleLfo.h"

#include "engine/EngineContext.h"

ModuleLfo::~ModuleLfo() {
    for (auto* v : voices)
        delete v;
}

void ModuleLfo::create() {
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceLfo();
        voices[v]->index = v;
    }
}

void ModuleLfo::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}

Voice* ModuleLfo::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleLfo::setBlockSize(int frames) {
    blockSize = frames;
    outputs.allocate(context, frames + 4, "lfo");
}

