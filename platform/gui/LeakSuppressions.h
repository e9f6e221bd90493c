#pragma once
// Font and text libraries keep process-wide caches that they never free; a leak checker
// (AddressSanitizer builds) is told to ignore those. Include once in a program's main file.
// Not cairo nor Xlib: what those hold is ours to release (surfaces, displays), and a leak there
// is a leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
