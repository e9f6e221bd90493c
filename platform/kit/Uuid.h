#pragma once
// Random identifiers.
#include <string>

namespace kit {

// [any thread] A random (version 4) UUID: 36 characters, lower-case hexadecimal, 8-4-4-4-12.
std::string newUuid();

}  // namespace kit
