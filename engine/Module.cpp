/*
 * Stores the pointers a module shares with the engine and resets its rate and pending count.
 */
#include "engine/Module.h"

void Module::init(EngineRates* r, EngineContext* c, ModuleMatrix* m, const char* name) {
    rates = r;
    context = c;
    matrix = m;
    shortName = name ? name : "";
    sampleRate = 44100.0f;
    pending = 0;
}

void Module::setSampleRate(float rate) { sampleRate = rate; }
