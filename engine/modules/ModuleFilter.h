#pragma once

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceBufferTable.h"

// Per-voice part of ModuleFilter; the generator itself is not built yet.
class VoiceFilter : public Voice {
public:
    void tick() override {}
    int index = 0;
};

// Placeholder of ModuleFilter: keeps its slots and per-voice buffers and renders silence.
class ModuleFilter : public ModulePoly {
public:
    static constexpr int kSlots = 12;

    ~ModuleFilter() override;
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    BufferPair* getBusOutputs(int bus) override { return bus == 0 ? out1.table() : out2.table(); }
    // [audio thread] Filters the mixer's two buses per voice (silence for now).
    virtual void processFilter(int n, BufferPair* bus1, BufferPair* bus2) {}
    // [audio thread, panic]
    void clearCombLines() {}
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

protected:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    VoiceFilter* voices[kVoices] = {};
    int blockSize = 0;
    VoiceBusTable out1;
    VoiceBusTable out2;
};

