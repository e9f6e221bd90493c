#pragma once
// Reading a file the user names as an input (a saved state, a preset): the whole file, or the reason
// it cannot be read, to follow "cannot read FILE: " in the one line the user sees.
#include <optional>
#include <string>

// The bytes of a regular file. Otherwise nothing, and *why says what stands in the way: "it is a
// folder", "it is not a regular file", "it is empty", or the system's word (no such file, no
// permission).
std::optional<std::string> readInputFile(const std::string& path, std::string* why);

// Why `path` cannot be an input, without opening it: "it is a folder", "it is not a regular file"
// (a FIFO would hold the program until a writer comes, /dev/zero never ends), or the system's word;
// empty for an existing regular file. For inputs read by another reader (a library, a plug-in's file
// loader), checked before that reader opens them.
std::string whyNotAnInputFile(const std::string& path);
