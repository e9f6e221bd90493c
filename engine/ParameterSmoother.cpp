/*
 * Glides a parameter value towards its target and keeps a block buffer filled with the result.
 * setTarget and jumpTo leave the buffer alone; process renders the glide, then fills one constant
 * block, then returns early until a new target or block length arrives. init has to come first, as
 * process does nothing without a buffer.
 */
#include "engine/ParameterSmoother.h"

#include <cmath>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"

ParameterSmoother::ParameterSmoother() { recompute(); }

void ParameterSmoother::recompute() {
    // At 24 Hz and 44100 samples per second k is about 0.0017, so each sample closes 0.17% of the
    // remaining gap.
    k = std::sin(3.14159265358979f * speedHz / sampleRate);
    oneMinusK = 1.0f - k;
}

void ParameterSmoother::init(int frames, EngineContext* context) {
    buf = context->allocateBuffer(frames, "prm");
    fillBlock(buf, currentValue, frames);
    blockSize = frames;
    stateCode = 1;
    atOnce = &context->takeAtOnce;
}

void ParameterSmoother::setTarget(float value) {
    if (atOnce && *atOnce) {
        jumpTo(value);
        return;
    }
    targetValue = value;
    stateCode = 1;
    if (std::fabs(value - currentValue) >= 0.5f) {
        speedHz = 240.0f;
        recompute();
    }
}

void ParameterSmoother::jumpTo(float value) {
    targetValue = currentValue = value;
    stateCode = 2;
}

void ParameterSmoother::process(int n, float rate) {
    if (n != blockSize) {
        blockSize = n;
        // A settled buffer was filled for the old length and must be filled again.
        if (stateCode == 0)
            stateCode = 2;
    }
    if (stateCode == 0 || buf == nullptr)
        return;
    if (stateCode == 2) {
        fillBlock(buf, currentValue, n);
        stateCode = 0;
        return;
    }
    if (rate != sampleRate) {
        sampleRate = rate;
        recompute();
    }
    float c = currentValue;
    const float t = targetValue;
    for (int i = 0; i < n; ++i) {
        c += (t - c) * k;
        buf[i] = c;
    }
    currentValue = c;
    // Snapping ends the endless approach; this block still holds the glide's tail, so state 2
    // makes the next one constant.
    if (std::fabs(targetValue - currentValue) < 0.001f) {
        currentValue = targetValue;
        stateCode = 2;
        speedHz = 24.0f;
        recompute();
    }
}
