#pragma once
// Guards and names for paths the browser builds from user input and stored names.
#include <string>
#include <string_view>

// [any thread] True when path lies strictly below root (not root itself), after resolving "." and ".."
// components and the links of the parts that exist. Both are absolute UTF-8 paths.
bool isStrictlyInside(const std::string& path, const std::string& root);

// [any thread] "." and "..": names that would address a folder other than the one they name.
bool isDotName(std::string_view name);

// [any thread] The file base name for a preset name that did not come from the user's typing (legacy
// banks, archives): no separators, no wildcard characters, never empty.
std::string presetFileBaseName(std::string_view presetName);
