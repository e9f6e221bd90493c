/*
 * Passes engine set-up on to the component and readies the smoothers for each block. setBlockSize
 * must run before the first beginBlock, because it initialises the smoothers that beginBlock
 * advances and reads.
 */
#include "engine/fx/EffectModule.h"

#include "engine/ParameterSmoother.h"
#include "engine/fx/Component.h"
#include "engine/fx/Denormals.h"
#include "engine/fx/EffectSupport.h"

EffectModule::EffectModule(int slotCount, Component& c, const Smoothing& s)
    : slots(slotCount), component(c), smoothing(s) {}

ParameterSmoother& EffectModule::smootherOf(int slot) const {
    // With smootherOffset 2, slot 5 uses smoothers[3]; a slot below the offset would index before
    // the array.
    return smoothing.smoothers[slot - smoothing.smootherOffset];
}

void EffectModule::create() { component.context = context; }

void EffectModule::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    component.setSampleRate(rate);
}

void EffectModule::setBlockSize(int frames) {
    for (int i = 0; i < smoothing.smoothedCount; ++i) smootherOf(smoothing.smoothedSlots[i]).init(frames, context);
    component.setBlockSize(frames);
}

bool EffectModule::beginBlock(int n, const float** block) {
    pending = 0;
    // Tested before any smoother advances, so a skipped block leaves them, and the caller's block
    // array, untouched.
    if (fx::skipsBlock(smootherOf(smoothing.wetSlot), matrix, slots.parameter(smoothing.wetSlot), mute)) return false;
    enableFlushToZero();
    for (int i = 0; i < smoothing.smoothedCount; ++i) smootherOf(smoothing.smoothedSlots[i]).process(n, sampleRate);
    for (int i = 0; i < smoothing.smoothedCount; ++i) {
        const int slot = smoothing.smoothedSlots[i];
        block[slot] = fx::modulatedBlock(matrix, slots.parameter(slot), smootherOf(slot), n);
    }
    return true;
}
