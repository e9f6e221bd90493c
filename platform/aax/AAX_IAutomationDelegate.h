#pragma once
// The host's side of automation: a parameter that the plug-in changes asks the host to record and
// confirm the new value. The host confirms later, on its main thread, with
// AAX_IEffectParameters::UpdateParameterNormalizedValue.
#include "platform/aax/AAX.h"

class AAX_IAutomationDelegate {
public:
    virtual ~AAX_IAutomationDelegate() = default;
    // [any thread] must not block: the plug-in may call it from the audio thread.
    virtual void PostSetValueRequest(const char* parameterId, double normalized) = 0;
};
