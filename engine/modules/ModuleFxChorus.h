#pragma once
// The chorus (module 17, "fx_chorus"): six multi-voice chorus modes and the "J8" ensemble on
// the engine's output pair, third in the effect chain.
#include "engine/Module.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/chorus/ComponentChorus.h"

class ModuleFxChorus : public Module {
public:
    static constexpr int kSlots = 10;
    enum Slot { kMode = 0, kDelay, kFeedback, kRate, kDepth, kWide, kHicut, kLowcut, kWet, kMute };

    // [main thread] Smoothers at the parameters' initial values.
    ModuleFxChorus();
    // [main thread] Binds the component to the engine context.
    void create() override;
    // [main thread]
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] New, zeroed delay lines for the rate (allocates).
    void setSampleRate(float rate) override;
    // [preparing thread] Smoother and component block buffers (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] Empties the delay lines and the filter states that would feed
    // them a decaying remainder; phases and smoothers stay.
    void clearTail() { chorus.clearTail(); }

    int registeredParameter(int slot) const { return slots.parameter(slot); }

    int mode = 6;  // "J8"
    int mute = 0;
    ParameterSmoother smoothers[kSlots];  // slots 1-8 are used
    ComponentChorus chorus;

private:
    SlotTable slots{kSlots};
};
