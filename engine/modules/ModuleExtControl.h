#pragma once

#include "engine/Module.h"
#include "engine/modules/ControllerRow.h"

// The seven controller rows (0 ModWheel, 1 Breath, 2 FootPedal, 3 Expression, 4 Sustain,
// 5 PitchWheel, 6 Aftertouch): sparse controller values smoothed into per-sample buffers, each
// one buffer shared by all voices as a matrix source. The PitchWheel row also bends the voices.
class ModuleExtControl : public Module {
public:
    static constexpr int kRows = 7;
    static constexpr int kPitchWheelRow = 5;

    // [main thread] Links the rows to the engine context.
    void create() override;
    // No parameters: values arrive through setRow.
    void registerParameter(int, int) override {}
    void setParameter(int, float) override {}
    // [preparing thread] Row buffers for frames (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] Smooths every row for the block.
    void tick(int frames) override;

    // [audio thread, between blocks] Sets row (0-6) to value from sample offset on.
    void setRow(int row, int offset, float value);
    // [main thread] Sets a row at once, without any move.
    void resetRow(int row, float value);
    float* rowOutput(int row) const { return row >= 0 && row < kRows ? rows[row].output() : nullptr; }
    // The last value set on the row (after quantisation).
    float rowValue(int row) const { return row >= 0 && row < kRows ? rows[row].lastValue() : 0.0f; }
    const ControllerRow* controllerRow(int row) const { return row >= 0 && row < kRows ? &rows[row] : nullptr; }

private:
    ControllerRow rows[kRows];
};
