/*
 * Digests the bytes in one OpenSSL call into a stack buffer and lets toHex spell its 64 bytes as
 * 128 digits.
 */
#include "platform/kit/Sha512.h"

#include "platform/kit/Sha256.h"

#include <openssl/sha.h>

namespace kit {

std::string sha512Hex(std::string_view bytes, bool upperCase) {
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest), upperCase);
}

}  // namespace kit
