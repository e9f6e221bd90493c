#pragma once

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceBufferTable.h"

// Per-voice part of ModuleOscillator; the generator itself is not built yet.
class VoiceOscillator : public Voice {
public:
    void tick() override {}
    int index = 0;
};

// Placeholder of ModuleOscillator: keeps its slots and per-voice buffers and renders silence.
class ModuleOscillator : public ModulePoly {
public:
    static constexpr int kSlots = 17;

    ~ModuleOscillator() override;
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    float** getVoiceOutputs(int index) override;
    BufferPair* getBusOutputs(int bus) override { return outputs.table(); }
    // [audio thread] Renders the block for the voices that sound (silence for now).
    void render(int frames, int usage) { pending = 0; }
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

protected:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    VoiceOscillator* voices[kVoices] = {};
    int blockSize = 0;
    VoiceBusTable outputs;
    float* lefts[kVoices] = {};
};

