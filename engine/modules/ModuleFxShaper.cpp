#include "engine/modules/ModuleFxShaper.h"

#include "engine/fx/Denormals.h"
#include "engine/fx/chorus/EffectSupport.h"

ModuleFxShaper::ModuleFxShaper() {
    const float initial[kSlots] = {0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0};
    for (int s = kDrive; s <= kWet; ++s) smoothers[s].jumpTo(initial[s]);
}

void ModuleFxShaper::create() {
    shaper.component.context = context;
    shaper.component.bufferMultiplier = ShaperComponent::kOversampling;
}

void ModuleFxShaper::setParameter(int slot, float v) {
    switch (slot) {
    case kMode: mode = int(v * 999.99f); break;
    case kBand: band = int(v * 1.99f); break;
    case kHighQuality: highQuality = int(v * 1.99f); break;
    case kMute: mute = int(v * 1.99f); break;
    default:
        if (slot >= kDrive && slot <= kWet) smoothers[slot].setTarget(v);
        break;
    }
    pending = 1;
}

void ModuleFxShaper::setBlockSize(int frames) {
    for (int s = kDrive; s <= kWet; ++s) smoothers[s].init(frames, context);
    shaper.component.setBlockSize(frames);
}

void ModuleFxShaper::processStereo(int n, float* left, float* right) {
    pending = 0;
    if (fx::skipsBlock(smoothers[kWet], matrix, slots.parameter(kWet), mute)) return;
    enableFlushToZero();
    const float* block[kSlots] = {};
    for (int s = kDrive; s <= kWet; ++s) {
        smoothers[s].process(n, sampleRate);
        block[s] = fx::modulatedBlock(matrix, slots.parameter(s), smoothers[s], n);
    }
    const ShaperComponent::Blocks b{block[kDrive], block[kBit],    block[kSampleRate],
                                    block[kHicut], block[kLowcut], block[kWet]};
    shaper.process(n, sampleRate, mode, band, highQuality, left, right, b);
}
