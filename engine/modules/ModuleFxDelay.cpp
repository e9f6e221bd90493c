/*
 * Keeps the delay's switches, note choices and gliding amounts and hands them to the delay
 * component for each block. setParameter, called between blocks, converts the incoming values.
 * processStereo passes the switches and notes together with the tempo, and the continuous slots as
 * blocks of values.
 */
#include "engine/modules/ModuleFxDelay.h"

#include "engine/EngineContext.h"

namespace {
// The continuous slots, in the order their modulated blocks are fetched.
const int kSmoothed[8] = {ModuleFxDelay::kWet, ModuleFxDelay::kColor, ModuleFxDelay::kWide, ModuleFxDelay::kModulate,
                          ModuleFxDelay::kRate, ModuleFxDelay::kFeedback, ModuleFxDelay::kTimeRight,
                          ModuleFxDelay::kTimeLeft};
}  // namespace

ModuleFxDelay::ModuleFxDelay() : EffectModule(kSlots, delay.component, {smoothers, 0, kSmoothed, 8, kWet}) {
    smoothers[kTimeLeft].jumpTo(0.4f);
    smoothers[kTimeRight].jumpTo(0.5f);
    smoothers[kFeedback].jumpTo(0.5f);
    smoothers[kRate].jumpTo(0.2f);
    smoothers[kModulate].jumpTo(0.05f);
    smoothers[kWide].jumpTo(0.0f);
    smoothers[kColor].jumpTo(0.5f);
    smoothers[kWet].jumpTo(0.0f);
}

void ModuleFxDelay::setParameter(int slot, float v) {
    switch (slot) {
    // A switch turns on just above the middle: 0.5 gives 0.995, cut to 0, and 0.51 gives 1.0149,
    // cut to 1.
    case kPingPong: pingPong = int(v * 1.99f); break;
    case kSync: sync = int(v * 1.99f); break;
    case kMute: mute = int(v * 1.99f); break;
    case kNoteLeft: noteLeft = int(v * 999.99f); break;
    case kNoteRight: noteRight = int(v * 999.99f); break;
    default:
        // The cases above have taken the switches and notes, so only slots 2, 3 and 6 to 11 pass
        // this test.
        if (slot >= 0 && slot < kSlots) smoothers[slot].setTarget(v);
        break;
    }
}

void ModuleFxDelay::processStereo(int n, float* left, float* right) {
    const float* block[kSlots] = {};
    if (!beginBlock(n, block)) return;
    // Without a context the tempo is taken as 120.
    const ComponentDelay::Settings settings{pingPong, sync, noteLeft, noteRight, context ? context->tempo : 120.0f};
    const ComponentDelay::Blocks b{block[kTimeLeft], block[kTimeRight], block[kFeedback], block[kRate],
                                   block[kModulate], block[kWide],      block[kColor],    block[kWet]};
    delay.process(n, sampleRate, settings, left, right, b);
}
