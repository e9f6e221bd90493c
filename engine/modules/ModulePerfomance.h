#pragma once

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"
#include "engine/modules/ComponentPerfomance.h"

// Performance macros 1-4 (parameters 714-717): smoothed, modulated per voice by the matrix, and
// offered as the matrix sources Mod1-Mod4.
class ModulePerfomance : public ModulePoly {
public:
    static constexpr int kMacros = 4;

    ~ModulePerfomance() override;
    // [main thread] The 17 per-voice components.
    void create() override;
    // [main thread]
    void registerParameter(int slot, int parameter) override;
    // [audio thread, between blocks] Slot 0-3: macro target.
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoothers and component buffers for frames (allocates).
    void setBlockSize(int frames) override;
    // Macros have no Voice objects.
    Voice* getVoice(int) override { return nullptr; }
    // [audio thread] Smooths the macros and evaluates them for the voices that sound.
    void process(int n);
    // [audio thread] 17 per-voice outputs of macro 0-3 (null for voices not yet rendered).
    virtual float** getMacroOutputs(int macro);
    // [preparing thread] The outputs pointed into the previous arena.
    void clearMacroOutputs();

    int registeredParameter(int slot) const { return slot >= 0 && slot < kMacros ? slots[slot] : -1; }
    float* smootherBuffer(int macro) const { return smoothers[macro].buffer(); }
    const ParameterSmoother& smoother(int macro) const { return smoothers[macro]; }

private:
    void renderVoice(int v, int n);

    int slots[kMacros] = {-1, -1, -1, -1};
    ParameterSmoother smoothers[kMacros];
    ComponentPerfomance* components[kVoices] = {};
    float* outputs[kMacros][kVoices] = {};
};
