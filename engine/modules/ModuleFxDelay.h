#pragma once
// The stereo delay (module 18, "fx_delay"): free or tempo-synchronised times, LFO, tone filter
// in the feedback path, ping-pong and width, after equaliser stage 2 in the effect chain.
#include "engine/fx/EffectModule.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/delay/ComponentDelay.h"

class ModuleFxDelay : public EffectModule {
public:
    static constexpr int kSlots = 13;
    enum Slot {
        kPingPong = 0, kSync, kTimeLeft, kTimeRight, kNoteLeft, kNoteRight, kFeedback, kRate, kModulate, kWide,
        kColor, kWet, kMute
    };

    // [main thread] Switches and smoothers at the parameters' initial values.
    ModuleFxDelay();
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;
    // [audio thread, panic] Empties both lines and the tone filter (whose decaying state would
    // otherwise keep circulating through the feedback); the LFO phase stays.
    void clearTail() { delay.clearTail(); }

    int pingPong = 1;
    int sync = 1;
    int noteLeft = 7;   // "1/8"
    int noteRight = 1;  // "1/32"
    ParameterSmoother smoothers[kSlots];  // the continuous slots 2, 3 and 6-11
    ComponentDelay delay;
};
