/*
 * Feeds one smoothed, modulatable amount to the compressor and skips the work while that amount's
 * target is 0.
 */
#include "engine/modules/ModuleFxCompressor.h"

#include "engine/fx/Denormals.h"
#include "engine/fx/EffectSupport.h"

void ModuleFxCompressor::create() {
    compressor.context = context;
    compressor.bufferMultiplier = 8;
}

void ModuleFxCompressor::setParameter(int slot, float value) {
    if (slot == 0)
        amount.setTarget(value);
}

void ModuleFxCompressor::setBlockSize(int frames) {
    amount.init(frames, context);
    compressor.setBlockSize(frames);
}

void ModuleFxCompressor::processStereo(int frames, float* left, float* right) {
    pending = 0;
    // This tests the target, not the gliding value, so setting 0 stops processing from the next
    // block on.
    if (amount.target() == 0.0f)
        return;
    enableFlushToZero();
    amount.process(frames, sampleRate);
    const float* a = fx::modulatedBlock(matrix, slots.parameter(0), amount, frames);
    // At 88200 Hz the ratio is 0.5; a rate of 0 gives 1.
    const float rateRatio = sampleRate > 0.0f ? 44100.0f / sampleRate : 1.0f;
    compressor.process(frames, sampleRate, rateRatio, left, right, a);
}
