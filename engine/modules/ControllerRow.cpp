#include "engine/modules/ControllerRow.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"

namespace {

// Per-sample coefficient by distance, 8 points read at |target - current| x 7.
constexpr int kRestCap = 1 << 30;

const float kAdaptiveTable[8] = {0.00001f, 0.0001f, 0.0003f, 0.0007f, 0.0015f, 0.003f, 0.006f, 0.01f};

}  // namespace

float ControllerRow::adaptiveCoefficient(float distance) {
    // Values are 0..1, so a distance above 1 only comes from a row set out of range.
    return readWrappedTable(kAdaptiveTable, 8, std::clamp(distance, 0.0f, 1.0f));
}

ControllerRow::ControllerRow() {
    registerFilledBuffer(&inputBuffer, kNoValue);
    registerFilledBuffer(&outputBuffer, 0.0f);
}

void ControllerRow::setBlockSize(int n) {
    Component::setBlockSize(n);
    if (outputBuffer == nullptr)
        return;
    allocatedSize = n;
    // The new output holds where the row stands, not zero: the row may sit still for many blocks.
    fillBlock(outputBuffer, static_cast<float>(current), n);
}

void ControllerRow::set(int offset, float value) {
    const float v = static_cast<float>(static_cast<int>(value * 10000.0f)) * 0.0001f;
    if (v == last && !hasPending)
        return;
    last = v;
    if (inputBuffer == nullptr) {
        pending = v;
        hasPending = true;
    } else {
        inputBuffer[std::clamp(offset, 0, allocatedSize - 1)] = v;
    }
    renderCountdown = 2;
}

void ControllerRow::reset(float value) {
    last = target = current = value;
    hasPending = false;
    renderCountdown = 0;
    if (inputBuffer)
        fillBlock(inputBuffer, kNoValue, allocatedSize);
    if (outputBuffer)
        fillBlock(outputBuffer, value, allocatedSize);
}

void ControllerRow::render(int n, float rate, bool fixed) {
    if (outputBuffer == nullptr || n <= 0)
        return;
    n = std::min(n, allocatedSize);
    if (n != renderedFrames) {
        // A settled row (countdown 0 or 1) has no move to render: its output is refilled at its
        // value (below). A moving one renders twice, as after any value set.
        renderedFrames = n;
        renderCountdown = renderCountdown <= 1 ? 1 : 2;
    }
    if (!jump && context->startFlag)
        jump = 1;   // the first value after the transport stopped is taken as it is
    if (renderCountdown == 0) {
        // Saturates: hours of rest count as much as a second and a half.
        samplesSinceChange = std::min(samplesSinceChange, kRestCap) + n;
        return;
    }
    if (hasPending) {
        inputBuffer[0] = pending;
        hasPending = false;
    }
    if (renderCountdown == 1 && inputBuffer[0] == kNoValue) {
        // The row is settled (the last render snapped current to target, or it rests and the
        // block length changed) and nothing was set since: every input holds kNoValue, so each
        // sample takes the same zero step. One step and a fill give the loop's values.
        current += (target - current) * (fixed ? kBendCoefficient : coefficient);
        fillBlock(outputBuffer, static_cast<float>(current), n);
        samplesSinceChange += n;
        if (std::fabs(target - current) < 0.0001f) {
            --renderCountdown;
            current = target;
        }
        return;
    }
    const float restMin = 0.05f * rate;
    const float restMax = 1.5f * rate;
    const float longRest = 0.5f * rate;
    for (int i = 0; i < n; ++i) {
        const float in = inputBuffer[i];
        if (in != kNoValue) {
            target = in;
            inputBuffer[i] = kNoValue;
            if (fixed) {
                coefficient = kBendCoefficient;
            } else {
                const float rest = std::clamp(static_cast<float>(samplesSinceChange), restMin, restMax);
                const float distance = static_cast<float>(std::fabs(target - current));
                coefficient = adaptiveCoefficient(distance);
                if (rest > longRest && distance > 0.2f)
                    coefficient = 1.0f;
            }
            samplesSinceChange = 1;
            if (jump) {
                current = target;
                jump = 0;
            }
        }
        current += (target - current) * (fixed ? kBendCoefficient : coefficient);
        outputBuffer[i] = static_cast<float>(current);
        ++samplesSinceChange;
    }
    if (std::fabs(target - current) < 0.0001f) {
        --renderCountdown;
        current = target;
    }
}
