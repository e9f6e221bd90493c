#pragma once
// SHA-256 digests.
#include <string>
#include <string_view>

namespace kit {

// [any thread] The 32-byte digest of the bytes.
std::string sha256(std::string_view bytes);

// [any thread] The digest as 64 hexadecimal digits, upper case unless asked otherwise.
std::string sha256Hex(std::string_view bytes, bool upperCase = true);

// [any thread] Bytes as hexadecimal digits, two per byte.
std::string toHex(std::string_view bytes, bool upperCase = true);

}  // namespace kit
