#pragma once
// Modification times of files.
#include <cstdint>
#include <string>

namespace kit {

// [any thread] Last modification time in Unix seconds (UTC); -1 when it cannot be read.
int64_t lastModifiedSeconds(const std::string& path);

// [any thread] Last modification time in nanoseconds since 1970; -1 when it cannot be read. For telling
// two writes within one second apart.
int64_t lastModifiedNanoseconds(const std::string& path);

}  // namespace kit
