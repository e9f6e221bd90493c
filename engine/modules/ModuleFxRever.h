#pragma once

#include "engine/Module.h"

// Placeholder of the effect ModuleFxRever: keeps its slots and passes the output untouched.
class ModuleFxRever : public Module {
public:
    static constexpr int kSlots = 10;

    void create() override {}
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override {
        if (slot >= 0 && slot < kSlots)
            values[slot] = value;
    }
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override { pending = 0; }
    // [audio thread, panic] Empties the reverb's lines.
    void clearTail() {}

    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

private:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
};
