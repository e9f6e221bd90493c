// The LD_PRELOAD value that loads a test's stand-in library into a child process. In a sanitized build
// the sanitizer's runtime must come first of the preloaded libraries, so it is named before the library.
#pragma once

#include <string>

#include "support/TempDir.h"

namespace zelvo::test {

inline std::string preloadAfterSanitizer(const std::string& library) {
    const std::string maps = readFile("/proc/self/maps");
    const size_t at = maps.find("/libasan.so");
    if (at == std::string::npos) return library;
    const size_t start = maps.rfind(' ', at) + 1;
    return maps.substr(start, maps.find('\n', at) - start) + " " + library;
}

}  // namespace zelvo::test
