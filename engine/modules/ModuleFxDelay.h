#pragma once
// The stereo delay (module 18, "fx_delay"): free or tempo-synchronised times, LFO, tone filter
// in the feedback path, ping-pong and width, after equaliser stage 2 in the effect chain.
#include "engine/Module.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/delay/ComponentDelay.h"

class ModuleFxDelay : public Module {
public:
    static constexpr int kSlots = 13;
    enum Slot {
        kPingPong = 0, kSync, kTimeLeft, kTimeRight, kNoteLeft, kNoteRight, kFeedback, kRate, kModulate, kWide,
        kColor, kWet, kMute
    };

    // [main thread] Switches and smoothers at the parameters' initial values.
    ModuleFxDelay();
    // [main thread] Binds the component to the engine context.
    void create() override;
    // [main thread]
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] New, zeroed 12 s lines for the rate (allocates).
    void setSampleRate(float rate) override;
    // [preparing thread] Smoother and component block buffers (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] Empties both lines and the tone filter (whose decaying state would
    // otherwise keep circulating through the feedback); the LFO phase stays.
    void clearTail() { delay.clearTail(); }

    int registeredParameter(int slot) const { return slots.parameter(slot); }

    int pingPong = 1;
    int sync = 1;
    int noteLeft = 7;   // "1/8"
    int noteRight = 1;  // "1/32"
    int mute = 0;
    ParameterSmoother smoothers[kSlots];  // the continuous slots 2, 3 and 6-11
    ComponentDelay delay;

private:
    SlotTable slots{kSlots};
};
