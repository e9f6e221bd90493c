#pragma once

#include <cstdint>
#include <vector>

#include "engine/CacheLineVector.h"
#include "engine/ModulePoly.h"
#include "engine/seq/ArpPattern.h"
#include "engine/seq/StepClock.h"
#include "platform/os/Mutex.h"

// One note event queued for or produced by the arpeggiator.
struct ArpEvent {
    int32_t offset = 0;     // sample offset in the block
    int32_t kind = 0;       // 1 note on, 2 note off
    int32_t note = 60;
    int32_t velocity = 64;  // 0 for a note off
};

// Arpeggiator (arp1): hears every note of the engine, plays the held keys as a pattern, one entry
// per step of its clock (voice 0 only), and hands the note events it makes to the engine, which
// gives them to the voice allocation in the same block. Also the ArpStep signal (the level of the
// step whose gate is open) and per-sample restart markers that the step modulators follow.
// Everything runs on the audio thread; the lock guards only the input queue and the held keys.
class ModuleArp : public ModulePoly {
public:
    static constexpr int kSlots = 56;
    static constexpr int kQueue = 1024;
    static constexpr int kMaxFrames = 8192;
    static constexpr int kMarkers = kMaxFrames;   // per-sample arrays cover the engine's largest block
    static constexpr int kMaxHeld = 1024;

    // Slots, as the parameter routing feeds them.
    enum Slot : int {
        kSlotNote = 0, kSlotHold = 16, kSlotVelocity = 32, kSlotOn = 48, kSlotLength = 49,
        kSlotSpeed = 50, kSlotSwing = 51, kSlotMode = 52, kSlotVelocityMode = 53, kSlotOctave = 54,
        kSlotWrap = 55,
    };
    static constexpr int kLengthParameter = 651;   // arp_length
    static constexpr int kSwingParameter = 653;    // arp_swing

    // [main thread]
    ModuleArp();
    // [main thread] Clock tempo-synced, looping, retriggered from step 0; off; gate closed.
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    Voice* getVoice(int index) override { return nullptr; }
    // [audio thread] The ArpStep signal, one buffer for all 17 voices.
    float** getVoiceOutputs(int index) override { return outputTable; }

    // [audio thread] Runs one block (at most kMaxFrames); arpStepUse is the matrix's use flag of
    // ArpStep. The engine then delivers outputEvents[0 .. outputCount-1] and calls clearQueues().
    void process(int frames, int arpStepUse);
    // [audio thread] Queue a key under the lock (every note-on; every note-off not held back by the
    // sustain pedal). Neither allocates.
    void queueNoteOn(int offset, int note, int velocity);
    void queueNoteOff(int offset, int note);
    // [audio thread] Empties both queues under the lock (the engine, after delivering).
    void clearQueues();
    // [audio thread] The engine, after the step modulators have read the markers.
    void zeroRestartMarkers();
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    float value(int slot) const { return slot >= 0 && slot < kSlots ? values[slot] : 0.0f; }

    int on = 0;
    int inputCount = 0;
    ArpEvent inputEvents[kQueue];
    int outputCount = 0;
    ArpEvent outputEvents[kQueue];
    Mutex lock;
    struct HeldKey {
        int note;
        int velocity;
    };
    HeldKey heldKeys[kMaxHeld] = {};   // one entry per note-on, in arrival order
    int heldCount = 0;
    int previousOn = 0;
    StepClock clock;
    ArpPattern pattern;
    float gateLevel = 0.0f;
    int32_t gateCountdown = 0;         // samples
    int32_t restartMarkers[kMarkers] = {};
    int currentStep = 0;               // the step played last, shown by the editor

private:
    void emit(int offset, int kind, int note, int velocity);

    // restartMarkers[markedTo ..) are all 0: a zeroing clears only what was marked since the last
    // one (twice a block, mostly nothing) instead of the whole array.
    int markedTo = 0;

    SlotTable slots{kSlots};
    float values[kSlots] = {};
    CacheLineVector<float> stepOutput;   // read by the modulation every block
    float* outputTable[kVoices] = {};
};
