/*
 * Stores the mixer's slot values and owns one voice object per voice, made by create() and deleted
 * with the module. The bus tables hold buffers only once setBlockSize() has run.
 */
#include "engine/modules/ModuleMixer.h"

#include "engine/EngineContext.h"

ModuleMixer::~ModuleMixer() {
    for (auto* v : voices)
        delete v;
}

void ModuleMixer::create() {
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceMixer();
        voices[v]->index = v;
    }
}

void ModuleMixer::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}

Voice* ModuleMixer::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleMixer::setBlockSize(int frames) {
    blockSize = frames;
    bus1.allocate(context, frames + 4, "mix", "mix");
    bus2.allocate(context, frames + 4, "mix", "mix");
}

bool ModuleMixer::isOscillatorAudible(int k) const {
    if (k < 0 || k > 3)
        return false;
    // Truncation puts the switch point just above 0.5: a value of 0.5 gives 0.995 and stays
    // unmuted, 0.51 gives 1.01 and mutes.
    const bool muted = static_cast<int>(values[12 + k] * 1.99f) != 0;
    return values[4 + k] != 0.0f && !muted;
}
