#include "engine/modules/ModuleStepper.h"

void ModuleStepper::create() {
    output.assign(kMaxFrames + 8, 0.0f);
    for (auto& p : outputTable)
        p = output.data();
}

void ModuleStepper::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
}
