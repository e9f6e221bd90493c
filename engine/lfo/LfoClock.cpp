/*
 * Measures elapsed time on a steady clock from static initialisation, so system time changes
 * cannot shift it.
 */
#include "engine/lfo/LfoClock.h"

#include <chrono>

namespace {
const auto clockStart = std::chrono::steady_clock::now();
}

float lfoWallClockSeconds() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clockStart).count();
    return static_cast<float>(ms) * 0.001f;
}
