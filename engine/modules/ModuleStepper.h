#pragma once

#include <cstdint>
#include <vector>

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceBufferTable.h"

// Step modulator (stepper1, stepper2): placeholder that keeps its 106 slots and offers a silent
// output; its buffers are its own (it takes none from the arena).
class ModuleStepper : public ModulePoly {
public:
    static constexpr int kSlots = 106;
    static constexpr int kMaxFrames = 8192;

    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    Voice* getVoice(int index) override { return nullptr; }
    float** getVoiceOutputs(int index) override { return outputTable; }
    // [audio thread] Renders one block; use is the matrix's use flag of this source.
    void process(int frames, int use) {}

    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

    int arpOn = 0;                       // given by the engine every block
    const int32_t* arpMarkers = nullptr; // the arpeggiator's restart markers
    int currentStep = 0;

private:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    std::vector<float> output;
    float* outputTable[kVoices] = {};
};
