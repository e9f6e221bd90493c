#pragma once

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceBufferTable.h"

// Per-voice part of ModuleMixer; the generator itself is not built yet.
class VoiceMixer : public Voice {
public:
    void tick() override {}
    int index = 0;
};

// Placeholder of ModuleMixer: keeps its slots and per-voice buffers and renders silence.
class ModuleMixer : public ModulePoly {
public:
    static constexpr int kSlots = 16;

    ~ModuleMixer() override;
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    BufferPair* getBusOutputs(int bus) override { return bus == 0 ? bus1.table() : bus2.table(); }
    // [audio thread] Mixes the four oscillators per voice (silence for now).
    void process(int n, BufferPair* const oscillators[4]) {}
    // [audio thread] Level of oscillator k (0-3) is not 0 and it is not muted.
    bool isOscillatorAudible(int k) const;
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

protected:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    VoiceMixer* voices[kVoices] = {};
    int blockSize = 0;
    VoiceBusTable bus1;
    VoiceBusTable bus2;
};

