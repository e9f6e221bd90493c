#include "engine/EngineClock.h"

EngineClock::EngineClock() : origin(std::chrono::steady_clock::now()) {}

float EngineClock::seconds() const {
    if (isHeld) return heldSeconds;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
    return static_cast<float>(ms) * 0.001f;
}

void EngineClock::stamp(float s) {
    heldSeconds = s;
    isHeld = true;
}

void EngineClock::run() {
    if (!isHeld) return;
    origin = std::chrono::steady_clock::now() -
             std::chrono::milliseconds(static_cast<long long>(heldSeconds * 1000.0f + 0.5f));
    isHeld = false;
}
