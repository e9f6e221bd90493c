#pragma once

#include <cstdint>
#include <vector>

#include "engine/ModulePoly.h"
#include "platform/os/Mutex.h"

// One note event queued for or produced by the arpeggiator.
struct ArpEvent {
    int32_t offset = 0;     // sample offset in the block
    int32_t kind = 0;       // 1 note on, 2 note off
    int32_t note = 0;
    int32_t velocity = 0;
};

// Arpeggiator: placeholder that keeps its slots, queues incoming notes under its lock and produces
// no pattern yet (it never turns on).
class ModuleArp : public ModulePoly {
public:
    static constexpr int kSlots = 56;
    static constexpr int kQueue = 1024;
    static constexpr int kMarkers = 4096;
    static constexpr int kMaxFrames = 8192;
    static constexpr int kMaxHeld = 256;

    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    Voice* getVoice(int index) override { return nullptr; }
    float** getVoiceOutputs(int index) override { return outputTable; }

    // [audio thread] Runs one block; arpStepUse is the matrix's use flag of ArpStep.
    void process(int frames, int arpStepUse) {}
    // [audio thread] Queue a note under the lock.
    void queueNoteOn(int offset, int note, int velocity);
    void queueNoteOff(int offset, int note);
    // [audio thread] Empties both queues under the lock (the engine, after delivering).
    void clearQueues();
    void zeroRestartMarkers();
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

    Mutex lock;
    int on = 0;
    ArpEvent inputEvents[kQueue];
    int inputCount = 0;
    ArpEvent outputEvents[kQueue];
    int outputCount = 0;
    int32_t restartMarkers[kMarkers] = {};
    int currentStep = 0;
    struct HeldKey {
        int note;
        int velocity;
    };
    HeldKey heldKeys[kMaxHeld] = {};
    int heldCount = 0;

private:
    SlotTable slots{kSlots};
    float values[kSlots] = {};
    std::vector<float> output;
    float* outputTable[kVoices] = {};
};
