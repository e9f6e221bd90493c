/*
 * Turns a count of rendered frames into time: an origin in microseconds plus the frames since then
 * at the current rate. Changing the rate or stamping moves the origin, restarts the count and
 * drops the remembered answer.
 */
#include "engine/EngineClock.h"

#include <cmath>

namespace {

int64_t microsecondsOf(int64_t frames, float rate) {
    return rate > 0.0f ? static_cast<int64_t>(static_cast<double>(frames) * 1.0e6 / static_cast<double>(rate)) : 0;
}

}  // namespace

void EngineClock::setRate(float r) {
    if (r == rate || !(r > 0.0f))
        return;
    // Has to run before frames and rate change, as it converts the old count at the old rate.
    originMicroseconds += microsecondsOf(frames, rate);
    frames = 0;
    rate = r;
    memoFrame = -1;
}

void EngineClock::advance(int n) {
    if (n > 0 && rate > 0.0f)
        frames += n;
}

int64_t EngineClock::milliseconds(int offset) const {
    const int64_t at = frames + (offset > 0 ? offset : 0);
    if (at == memoFrame) return memoMilliseconds;
    memoFrame = at;
    memoMilliseconds = (originMicroseconds + microsecondsOf(at, rate)) / 1000;
    return memoMilliseconds;
}

void EngineClock::stamp(float s) {
    originMicroseconds = static_cast<int64_t>(std::llround(static_cast<double>(s) * 1.0e6));
    frames = 0;
    memoFrame = -1;
}
