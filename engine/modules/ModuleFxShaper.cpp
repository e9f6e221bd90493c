/*
 * Runs the shaper on the stereo pair. setParameter stores mode, band, quality and mute as whole
 * numbers and passes the six continuous slots to smoothers. processStereo gets their blocks from
 * beginBlock and hands them over with the stored switches.
 */
#include "engine/modules/ModuleFxShaper.h"

namespace {
// The continuous slots, in the order their modulated blocks are fetched.
const int kSmoothed[6] = {ModuleFxShaper::kDrive, ModuleFxShaper::kBit,   ModuleFxShaper::kSampleRate,
                          ModuleFxShaper::kHicut, ModuleFxShaper::kLowcut, ModuleFxShaper::kWet};
}  // namespace

ModuleFxShaper::ModuleFxShaper() : EffectModule(kSlots, shaper.component, {smoothers, 0, kSmoothed, 6, kWet}) {
    const float initial[kSlots] = {0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0};
    // Covers slots 3 to 8, so the first three zeros and the last one are never read.
    for (int s = kDrive; s <= kWet; ++s) smoothers[s].jumpTo(initial[s]);
}

void ModuleFxShaper::create() {
    EffectModule::create();
    // Taken from the component's own constant, so the buffer size follows the oversampling factor.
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
    // Placed after the switch, so it is set for every call, even one whose slot matches nothing.
    pending = 1;
}

void ModuleFxShaper::processStereo(int n, float* left, float* right) {
    const float* block[kSlots] = {};
    if (!beginBlock(n, block)) return;
    const ShaperComponent::Blocks b{block[kDrive], block[kBit],    block[kSampleRate],
                                    block[kHicut], block[kLowcut], block[kWet]};
    shaper.process(n, sampleRate, mode, band, highQuality, left, right, b);
}
