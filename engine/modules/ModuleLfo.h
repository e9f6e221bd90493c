#pragma once

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceBufferTable.h"

// Per-voice part of ModuleLfo; the generator itself is not built yet.
class VoiceLfo : public Voice {
public:
    void tick() override {}
    int index = 0;
};

// Placeholder of ModuleLfo: keeps its slots and per-voice buffers and renders silence.
class ModuleLfo : public ModulePoly {
public:
    static constexpr int kSlots = 11;

    ~ModuleLfo() override;
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    float** getVoiceOutputs(int index) override { return outputs.table(); }
    // [audio thread] Renders the voices the matrix uses (silence for now).
    void process(int n, int useLevel) {}
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

protected:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    VoiceLfo* voices[kVoices] = {};
    int blockSize = 0;
    VoiceBufferTable outputs;
};

