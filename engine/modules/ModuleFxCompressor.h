#pragma once
// The compressor (module 20, "fx_compressor"): the three-band compressor driven by the one
// "x-comp" amount. It runs only while the amount's target is not 0; a matrix route alone does
// not start it.
#include "engine/Module.h"
#include "engine/ParameterSmoother.h"
#include "engine/fx/compressor/CompressorComponent.h"

class ModuleFxCompressor : public Module {
public:
    static constexpr int kSlots = 1;

    // [main thread] Binds the component to the context; buffer multiplier 8.
    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks] Slot 0: the amount's smoother target.
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoother and component buffers (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] Processes the engine's output pair in place.
    void processStereo(int frames, float* left, float* right) override;

    int registeredParameter(int slot) const { return slots.parameter(slot); }
    const CompressorComponent& component() const { return compressor; }

    ParameterSmoother amount;

private:
    SlotTable slots{kSlots};
    CompressorComponent compressor;
};
