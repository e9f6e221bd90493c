/*
 * Runs the phaser on the stereo pair, with a mode that switches at once and six amounts that
 * glide. setParameter sets the smoother targets between blocks, and processStereo collects the
 * resulting blocks through beginBlock, leaving the pair untouched when that returns false.
 */
#include "engine/modules/ModuleFxPhaser.h"


namespace {
// The continuous slots, in the order their modulated blocks are fetched.
const int kSmoothed[6] = {ModuleFxPhaser::kWet, ModuleFxPhaser::kDepth, ModuleFxPhaser::kSpread,
                          ModuleFxPhaser::kRate, ModuleFxPhaser::kFeedback, ModuleFxPhaser::kFreq};
}  // namespace

ModuleFxPhaser::ModuleFxPhaser() : EffectModule(kSlots, phaser.component, {smoothers, 0, kSmoothed, 6, kWet}) {
    smoothers[kFreq].jumpTo(0.0f);
    smoothers[kFeedback].jumpTo(0.55f);
    smoothers[kSpread].jumpTo(0.5f);
    smoothers[kRate].jumpTo(0.1f);
    smoothers[kDepth].jumpTo(0.9f);
    smoothers[kWet].jumpTo(0.0f);
}

void ModuleFxPhaser::create() {
    EffectModule::create();
    // Set after the base class's create, so nothing done there can replace it.
    phaser.component.bufferMultiplier = 8;
}

void ModuleFxPhaser::setParameter(int slot, float v) {
    switch (slot) {
    // The product is cut to a whole number: 0.0035 gives 3.49997 and so mode 3.
    case kMode: mode = int(v * 999.99f); break;
    case kMute: mute = int(v * 1.99f); break;
    default:
        if (slot > kMode && slot < kMute) smoothers[slot].setTarget(v);
        break;
    }
}

void ModuleFxPhaser::processStereo(int n, float* left, float* right) {
    const float* block[kSlots] = {};
    if (!beginBlock(n, block)) return;
    const ComponentPhaser::Blocks b{block[kFreq], block[kFeedback], block[kSpread],
                                    block[kRate], block[kDepth],    block[kWet]};
    phaser.process(n, sampleRate, mode, left, right, b);
}
