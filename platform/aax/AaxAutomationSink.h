#pragma once
// The host's side of automation: a parameter that the plug-in changes asks the host to record and
// confirm the new value. The host confirms later, on its main thread, with
// AaxEffectModel::UpdateParameterNormalizedValue.
#include "platform/aax/AaxTypes.h"

class AaxAutomationSink {
public:
    virtual ~AaxAutomationSink() = default;
    // [any thread] must not block: the plug-in may call it from the audio thread.
    virtual void requestValue(const char* parameterId, double normalized) = 0;
};
