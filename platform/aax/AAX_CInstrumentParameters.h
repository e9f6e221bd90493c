#pragma once
// Base of an instrument's data model: an effect that renders from MIDI into its output stem.
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_IEffectDescriptor.h"
#include "platform/aax/AAX_SInstrumentSetupInfo.h"

class AAX_CInstrumentParameters : public AAX_CEffectParameters {
public:
    // [registration] Adds one variant described by setup to the descriptor.
    static AAX_Result StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SInstrumentSetupInfo& setup);

    void RenderAudio(AAX_SInstrumentRenderInfo* info) override = 0;
};
