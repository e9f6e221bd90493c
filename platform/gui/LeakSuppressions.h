#pragma once
// Font and text libraries keep process-wide caches that they never free; a leak checker
// (AddressSanitizer builds) is told to ignore those. Include once in a program's main file.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libcairo\nleak:libharfbuzz\nleak:libX11\n";
}
