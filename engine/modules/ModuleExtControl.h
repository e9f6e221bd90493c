#pragma once

#include "engine/Module.h"

// The seven controller rows (0 ModWheel, 1 Breath, 2 FootPedal, 3 Expression, 4 Sustain,
// 5 PitchWheel, 6 Aftertouch). Each row turns values set at sample offsets into a per-sample
// output buffer; the shaping of the moves between values belongs to the rows' own design and is
// a plain step here.
class ModuleExtControl : public Module {
public:
    static constexpr int kRows = 7;

    void create() override {}
    void registerParameter(int slot, int parameter) override {}
    void setParameter(int slot, float value) override {}
    void setBlockSize(int frames) override;
    // [audio thread] Renders the rows for the block.
    void tick(int frames) override;

    // [audio thread, between blocks] Sets row (0-6) to value from sample offset on.
    void setRow(int row, int offset, float value);
    // [main thread] Sets a row at once, without any move.
    void resetRow(int row, float value);
    float* rowOutput(int row) const { return row >= 0 && row < kRows ? rows[row].output : nullptr; }
    float rowValue(int row) const { return row >= 0 && row < kRows ? rows[row].last : 0.0f; }

private:
    struct Row {
        float* input = nullptr;    // -2 where nothing was set
        float* output = nullptr;
        float last = 0.0f;         // last value set
        float current = 0.0f;      // value at the end of the last rendered block
        bool hasPending = false;
        float pendingValue = 0.0f;
    };
    Row rows[kRows];
    int blockSize = 0;
};
