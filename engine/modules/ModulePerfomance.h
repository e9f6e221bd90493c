#pragma once

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"

// Performance macros 1-4 (parameters 714-717): smoothed values offered as matrix sources Mod1-Mod4.
// Until the per-voice macro components are built every voice reads the smoothed macro.
class ModulePerfomance : public ModulePoly {
public:
    static constexpr int kMacros = 4;

    void create() override {}
    void registerParameter(int slot, int parameter) override;
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override { return nullptr; }
    // [audio thread]
    void process(int n);
    // [audio thread] 17 per-voice outputs of macro 0-3.
    virtual float** getMacroOutputs(int macro);
    // [preparing thread] The outputs pointed into the previous arena.
    void clearMacroOutputs();

private:
    int slots[kMacros] = {-1, -1, -1, -1};
    ParameterSmoother smoothers[kMacros];
    float* outputs[kMacros][kVoices] = {};
};
