/*
 * Hashes bytes with OpenSSL's one-shot digest call and spells byte strings as hexadecimal.
 * sha256Hex chains the two, so a failed digest, which sha256 returns as an empty string, comes out
 * as empty text.
 */
#include "platform/kit/Sha256.h"

#include <openssl/evp.h>

namespace kit {

std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string toHex(std::string_view bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // High half first: the byte 0x3A gives '3', then 'A'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string sha256Hex(std::string_view bytes, bool upperCase) { return toHex(sha256(bytes), upperCase); }

}  // namespace kit
