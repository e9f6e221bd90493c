/*
 * Passes a pending tick on to the voices, skipping null ones.
 */
#include "engine/ModulePoly.h"

void ModulePoly::tick(int frames) {
    if (pending == 0)
        return;
    for (int v = 0; v < kVoices; ++v)
        if (Voice* voice = getVoice(v))
            voice->tick();
    pending = 0;
}
