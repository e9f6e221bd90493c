#pragma once
// The font configuration library keeps process-wide caches that it never frees; a leak checker
// (AddressSanitizer builds) is told to ignore those. Include once in a program's main file.
// Not cairo, Xlib nor the text libraries: what those hold at exit is either reachable or ours to
// release (surfaces, layouts, displays), and a leak there is a leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
