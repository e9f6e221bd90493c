#pragma once
// Reading a file the user names as an input (a saved state, a preset): the whole file, or the reason
// it cannot be read, to follow "cannot read FILE: " in the one line the user sees.
#include <optional>
#include <string>

// The bytes of a regular file. Otherwise nothing, and *why says what stands in the way: "it is a
// folder", "it is not a regular file", "it is empty", or the system's word (no such file, no
// permission).
std::optional<std::string> readInputFile(const std::string& path, std::string* why);
