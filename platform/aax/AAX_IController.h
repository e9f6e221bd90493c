#pragma once
// What the host tells an effect instance about its context.
#include "platform/aax/AAX.h"

class AAX_IController {
public:
    virtual ~AAX_IController() = default;
    // [any thread] The host's current sample rate in Hz.
    virtual AAX_Result GetSampleRate(float* rateHz) const = 0;
};
