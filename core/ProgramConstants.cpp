/*
 * Holds the constants that need a single definition, plus the version text, the theme lock and the
 * version comparison.
 */
#include "core/ProgramConstants.h"

#include "platform/os/Mutex.h"

#include <cctype>
#include <string>

const char* const placeholderIconPng =
    "iVBORw0KGgoAAAANSUhEUgAAAGQAAABkCAQAAADa613fAAAAKUlEQVR42u3BAQEAAACCIP+vbkhAAQAAAAAAAAAAAAAAAAAAAAAAAPBiToQAAUDCSS0AAAAASUVORK5CYII=";

const char* versionWithBuild() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string text = std::string(programVersion) + "-" + buildNumber;
    return text.c_str();
}

Mutex& themeLoadLock() {
    static Mutex lock;
    return lock;
}

namespace {
// Made when the library loads, so the lock exists before any editor can race to create it.
[[maybe_unused]] Mutex& themeLoadLockAtLoad = themeLoadLock();
}  // namespace

int compareVersions(const char* a, const char* b) {
    auto next = [](const char*& p) -> long {
        long v = 0;
        while (*p && std::isdigit(static_cast<unsigned char>(*p))) v = v * 10 + (*p++ - '0');
        while (*p && *p != '.') ++p;
        if (*p == '.') ++p;
        return v;
    };
    const char* pa = a ? a : "";
    const char* pb = b ? b : "";
    // A text that has run out keeps yielding 0, so "1.5" equals "1.5.0"; "1.5.10" against "1.5.11"
    // differs at the third part, 10 < 11, and gives -1.
    while (*pa || *pb) {
        const long x = next(pa), y = next(pb);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
