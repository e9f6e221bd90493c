#pragma once

#include "engine/fx/Component.h"

class ModuleMatrix;
class ModulePerfomance;

// The four macro outputs of one voice ("ComponentPerfomance"): each macro's smoothed value as the
// matrix modulates it for this voice.
class ComponentPerfomance : public Component {
public:
    static constexpr int kMacros = 4;

    // [main thread] Registers the per-voice copies.
    ComponentPerfomance();
    ComponentPerfomance(const ComponentPerfomance&) = delete;
    ComponentPerfomance& operator=(const ComponentPerfomance&) = delete;

    // [main thread]
    void link(int voiceIndex, const ModulePerfomance* owner, EngineContext* ctx, ModuleMatrix* m);
    // [preparing thread] The voice's own copies of modulated macros (allocates).
    void setBlockSize(int n);
    // [audio thread] Evaluates the four macros for n samples.
    void render(int n);
    // [preparing thread] Forgets the outputs (they pointed into the previous arena).
    void clearOutputs();

    float* output(int macro) const { return macro >= 0 && macro < kMacros ? outputs[macro] : nullptr; }

private:
    int voice = 0;
    const ModulePerfomance* module = nullptr;
    ModuleMatrix* matrix = nullptr;
    float* outputs[kMacros] = {};   // the smoother buffer, or this voice's copy when routed
    float* copies[kMacros] = {};
    int allocatedSize = 0;
};
