#pragma once
// AES with a 256-bit key in CBC mode with PKCS#7 padding, for short texts the program keeps
// encrypted (folder tokens, caches). Cipher text travels as standard base64.
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The key is given as text: 64 hexadecimal digits are the 32 key bytes; any other text is
// turned into a key by SHA-256. The initialisation vector is 32 hexadecimal digits (16 bytes).

// [any thread] The base64 cipher text of the bytes; nothing when the vector is not 32 hex digits.
std::optional<std::string> aes256CbcEncryptToBase64(std::string_view plain, std::string_view keyText,
                                                    std::string_view ivHex);

// [any thread] The plain bytes of a base64 cipher text; nothing when the text is not base64, the
// padding is wrong (wrong key or damaged text) or the vector is not 32 hex digits.
std::optional<std::string> aes256CbcDecryptFromBase64(std::string_view base64, std::string_view keyText,
                                                      std::string_view ivHex);

}  // namespace kit
