#pragma once
// What the host tells an effect instance about its context.
#include "platform/aax/AaxTypes.h"

class AaxController {
public:
    virtual ~AaxController() = default;
    // [any thread] The host's current sample rate in Hz.
    virtual AaxResult getSampleRate(float* rateHz) const = 0;
};
