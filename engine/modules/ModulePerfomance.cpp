#include "engine/modules/ModulePerfomance.h"

void ModulePerfomance::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kMacros)
        slots[slot] = parameter;
}

void ModulePerfomance::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kMacros)
        smoothers[slot].setTarget(value);
}

void ModulePerfomance::setBlockSize(int frames) {
    for (int m = 0; m < kMacros; ++m) {
        smoothers[m].init(frames + 4, context);
        for (int v = 0; v < kVoices; ++v)
            outputs[m][v] = smoothers[m].buffer();
    }
}

void ModulePerfomance::process(int n) {
    for (int m = 0; m < kMacros; ++m) {
        smoothers[m].process(n, sampleRate);
        for (int v = 0; v < kVoices; ++v)
            outputs[m][v] = smoothers[m].buffer();
    }
}

float** ModulePerfomance::getMacroOutputs(int macro) {
    return macro >= 0 && macro < kMacros ? outputs[macro] : nullptr;
}

void ModulePerfomance::clearMacroOutputs() {
    for (auto& row : outputs)
        for (auto& p : row)
            p = nullptr;
}
