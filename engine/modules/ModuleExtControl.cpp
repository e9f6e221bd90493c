/*
 * Forwards block size, controller values and per-block smoothing to the seven rows, and ignores
 * row numbers outside 0 to 6.
 */
#include "engine/modules/ModuleExtControl.h"

void ModuleExtControl::create() {
    for (ControllerRow& r : rows)
        r.setContext(context);
}

void ModuleExtControl::setBlockSize(int frames) {
    for (ControllerRow& r : rows)
        r.setBlockSize(frames);
}

void ModuleExtControl::setRow(int row, int offset, float value) {
    if (row >= 0 && row < kRows)
        rows[row].set(offset, value);
}

void ModuleExtControl::resetRow(int row, float value) {
    if (row >= 0 && row < kRows)
        rows[row].reset(value);
}

void ModuleExtControl::tick(int frames) {
    // The comparison is true for row 5 alone, the row that also bends the voices.
    for (int r = 0; r < kRows; ++r)
        rows[r].render(frames, sampleRate, r == kPitchWheelRow);
}
