#pragma once
// Seconds since 1970 counted in local time, the form the AI service's job poll and the AI cache's
// expiry use: the UTC count plus the local offset, daylight saving included.
#include <cstdint>

namespace kit {

// [any thread] The UTC count of seconds plus the local offset at that moment.
int64_t toLocalUnixSeconds(int64_t utcSeconds);
// [any thread] The current moment in local-time seconds.
int64_t nowLocalUnixSeconds();

}  // namespace kit
