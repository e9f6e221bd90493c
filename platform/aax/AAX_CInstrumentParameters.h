#pragma once
// Base of an instrument's data model: an effect that renders from MIDI into its output stem.
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_IEffectDescriptor.h"
#include "platform/aax/AaxInstrumentSetup.h"

class AAX_CInstrumentParameters : public AAX_CEffectParameters {
public:
    // [registration] Adds one variant described by setup to the descriptor.
    static AaxResult describeVariant(AAX_IEffectDescriptor* descriptor, const AaxInstrumentSetup& setup);

    void RenderAudio(AaxRenderInfo* info) override = 0;
};
