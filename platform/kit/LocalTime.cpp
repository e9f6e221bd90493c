/*
 * Shifts a UTC count by the zone offset in force at that moment, so summer and winter inputs can
 * shift differently.
 */
#include "platform/kit/LocalTime.h"

#include <ctime>

namespace kit {

int64_t toLocalUnixSeconds(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // A time that cannot be converted comes back unshifted.
    if (!localtime_r(&t, &local)) return utcSeconds;
    return utcSeconds + static_cast<int64_t>(local.tm_gmtoff);
}

int64_t nowLocalUnixSeconds() { return toLocalUnixSeconds(static_cast<int64_t>(std::time(nullptr))); }

}  // namespace kit
