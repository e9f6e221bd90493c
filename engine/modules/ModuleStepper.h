#pragma once

#include <cstdint>
#include <vector>

#include "engine/ModulePoly.h"
#include "engine/seq/StepClock.h"
#include "engine/seq/StepShape.h"

// Step modulator (stepper1, stepper2): a control signal 0..1 of up to 16 shaped steps on a step
// clock, per sounding voice in the polyphonic play modes (restarting with each voice's note), one
// shared position in mono operation, with stpN_mono, and while the arpeggiator plays. A matrix
// source; it renders only while the matrix uses it. Its output buffers are its own (none come from
// the arena), allocated by create().
class ModuleStepper : public ModulePoly {
public:
    static constexpr int kSlots = 106;
    static constexpr int kMaxFrames = 8192;
    static constexpr int kSteps = 16;

    // Slots, as the parameter routing feeds them.
    enum Slot : int {
        kSlotStart = 0, kSlotEnd = 16, kSlotCurveX = 32, kSlotCurveY = 48, kSlotRepeat = 64,
        kSlotRate = 80, kSlotTime = 81, kSlotArpSpeed = 82, kSlotMode = 83, kSlotFirst = 84,
        kSlotLast = 85, kSlotMono = 86, kSlotRetrigger = 87, kSlotLoop = 88, kSlotArpSwing = 89,
        kSlotHold = 90,
    };

    // [main thread]
    ModuleStepper();
    // [main thread] Allocates the 17 output buffers; clears mono, arpOn, arpMarkers, currentStep
    // and the control values.
    void create() override;
    // [preparing thread] The voices' output blocks for the block size, from the arena (allocates).
    void setBlockSize(int frames) override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    Voice* getVoice(int index) override { return nullptr; }
    // [audio thread] Voice v's signal, or voice 16's for every voice while one position is shared.
    float** getVoiceOutputs(int index) override;
    // [audio thread] Renders one block; use is the matrix's use flag of this source (1 used, 2 also
    // by a destination evaluated for voice 16). Called after arpOn and arpMarkers are set.
    void process(int frames, int use);

    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }
    // [audio thread] The signal of voice v at its clock's current sample position.
    float signal(int v) const;

    int arpOn = 0;                       // given by the engine every block
    const int32_t* arpMarkers = nullptr; // the arpeggiator's per-sample restart markers
    int currentStep = 0;                 // shown by the editor
    StepClock clock;
    StepShape steps[kSteps];
    int mono = 0;
    float rateControl = 0.0f;
    float timeControl = 0.0f;
    float arpSpeedControl = 0.0f;
    float lastFreeRate = 0.0f;
    float lastDivision = 0.0f;

private:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    float* voiceOutputs[kVoices] = {};   // outputFrames + 8 floats each once prepared
    int outputFrames = 0;
    float* outputTable[kVoices] = {};
};
