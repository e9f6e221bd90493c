#include "engine/modules/ModuleExtControl.h"

#include <cmath>

#include "engine/BlockOperations.h"
#include "engine/EngineContext.h"

namespace {
constexpr float kNoValue = -2.0f;
}

void ModuleExtControl::setBlockSize(int frames) {
    blockSize = frames;
    for (Row& r : rows) {
        r.input = context->allocateBuffer(frames + 4, "ctrl in");
        r.output = context->allocateBuffer(frames + 4, "ctrl out");
        fillBlock(r.input, kNoValue, frames + 4);
        fillBlock(r.output, r.current, frames + 4);
    }
}

void ModuleExtControl::setRow(int row, int offset, float value) {
    if (row < 0 || row >= kRows)
        return;
    Row& r = rows[row];
    const float v = static_cast<float>(static_cast<int>(value * 10000.0f)) * 0.0001f;
    if (v == r.last && !r.hasPending)
        return;
    r.last = v;
    if (r.input == nullptr || offset < 0 || offset >= blockSize) {
        r.hasPending = true;
        r.pendingValue = v;
        return;
    }
    r.input[offset] = v;
}

void ModuleExtControl::resetRow(int row, float value) {
    if (row < 0 || row >= kRows)
        return;
    Row& r = rows[row];
    r.last = r.current = value;
    r.hasPending = false;
    if (r.input)
        fillBlock(r.input, kNoValue, blockSize);
    if (r.output)
        fillBlock(r.output, value, blockSize);
}

void ModuleExtControl::tick(int frames) {
    for (Row& r : rows) {
        if (r.output == nullptr)
            continue;
        if (r.hasPending) {
            r.current = r.pendingValue;
            r.hasPending = false;
        }
        float c = r.current;
        for (int i = 0; i < frames; ++i) {
            if (r.input[i] != kNoValue) {
                c = r.input[i];
                r.input[i] = kNoValue;
            }
            r.output[i] = c;
        }
        r.current = c;
    }
}
