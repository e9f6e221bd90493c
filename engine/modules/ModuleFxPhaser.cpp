#include "engine/modules/ModuleFxPhaser.h"

#include "engine/fx/Denormals.h"
#include "engine/fx/chorus/EffectSupport.h"

namespace {
// The continuous slots, in the order their modulated blocks are fetched.
const int kSmoothed[6] = {ModuleFxPhaser::kWet, ModuleFxPhaser::kDepth, ModuleFxPhaser::kSpread,
                          ModuleFxPhaser::kRate, ModuleFxPhaser::kFeedback, ModuleFxPhaser::kFreq};
}  // namespace

ModuleFxPhaser::ModuleFxPhaser() {
    smoothers[kFreq].jumpTo(0.0f);
    smoothers[kFeedback].jumpTo(0.55f);
    smoothers[kSpread].jumpTo(0.5f);
    smoothers[kRate].jumpTo(0.1f);
    smoothers[kDepth].jumpTo(0.9f);
    smoothers[kWet].jumpTo(0.0f);
}

void ModuleFxPhaser::create() {
    phaser.component.context = context;
    phaser.component.bufferMultiplier = 8;
}

void ModuleFxPhaser::setParameter(int slot, float v) {
    switch (slot) {
    case kMode: mode = int(v * 999.99f); break;
    case kMute: mute = int(v * 1.99f); break;
    default:
        if (slot > kMode && slot < kMute) smoothers[slot].setTarget(v);
        break;
    }
}

void ModuleFxPhaser::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    phaser.component.setSampleRate(rate);
}

void ModuleFxPhaser::setBlockSize(int frames) {
    for (int s : kSmoothed) smoothers[s].init(frames, context);
    phaser.component.setBlockSize(frames);
}

void ModuleFxPhaser::processStereo(int n, float* left, float* right) {
    pending = 0;
    if (fx::skipsBlock(smoothers[kWet], matrix, slots.parameter(kWet), mute)) return;
    enableFlushToZero();
    for (int s : kSmoothed) smoothers[s].process(n, sampleRate);
    const float* block[kSlots] = {};
    for (int s : kSmoothed) block[s] = fx::modulatedBlock(matrix, slots.parameter(s), smoothers[s], n);
    const ComponentPhaser::Blocks b{block[kFreq], block[kFeedback], block[kSpread],
                                    block[kRate], block[kDepth],    block[kWet]};
    phaser.process(n, sampleRate, mode, left, right, b);
}
