#pragma once

#include "engine/Module.h"
#include "engine/Voice.h"

// A module with 17 voices (0-15 polyphonic, 16 the mono voice).
class ModulePoly : public Module {
public:
    // [audio thread] While pending, ticks voices 0 to 16 and clears the flag.
    void tick(int frames) override;
    // [any] Voice number index (0-16), or null for modules without Voice objects.
    virtual Voice* getVoice(int index) = 0;
};
