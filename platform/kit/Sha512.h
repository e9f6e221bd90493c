#pragma once
// SHA-512 digests.
#include <string>
#include <string_view>

namespace kit {

// [any thread] The digest of the bytes as 128 hexadecimal digits, upper case unless asked otherwise.
std::string sha512Hex(std::string_view bytes, bool upperCase = true);

}  // namespace kit
