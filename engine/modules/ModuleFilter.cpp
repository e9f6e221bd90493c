/*
 * Owns the voice objects, stores slot values and sizes the two output buses, ignoring slots and
 * voice numbers that are out of range.
 */
#include "engine/modules/ModuleFilter.h"

#include "engine/EngineContext.h"

ModuleFilter::~ModuleFilter() {
    // Entries are null before create has run, and deleting null does nothing.
    for (auto* v : voices)
        delete v;
}

void ModuleFilter::create() {
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceFilter();
        voices[v]->index = v;
    }
}

void ModuleFilter::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}

Voice* ModuleFilter::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleFilter::setBlockSize(int frames) {
    blockSize = frames;
    out1.allocate(context, frames + 4, "flt L", "flt R");
    out2.allocate(context, frames + 4, "flt L", "flt R");
}

