#pragma once
// The one place where a preset or bank name becomes a file name. Every file or archive entry named
// after a preset, a bank or a host goes through sanitizeFileName, so a name typed by a user or read
// from a shared file can never leave its folder, hide the file, or make a name the file system
// refuses.
#include <cstddef>
#include <string>
#include <string_view>

// Longest result in bytes: room for an extension and a numbering prefix within the usual 255-byte
// limit of a file name.
inline constexpr std::size_t kMaxSanitizedFileNameBytes = 200;

// [any thread] A file name (without extension) for a name:
// - bytes that are not valid UTF-8, control characters (U+0000 to U+001F, U+007F to U+009F), '/' and
//   '\' each become '_';
// - a leading '.' becomes '_' (no hidden files, no "." or "..");
// - a name that other systems reserve for devices (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any case)
//   gets a leading '_';
// - the result is cut to kMaxSanitizedFileNameBytes at a character boundary; an empty result is "_".
// Ordinary names come back unchanged.
std::string sanitizeFileName(std::string_view name);
