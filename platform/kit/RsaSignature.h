#pragma once
// RSA signature verification (PKCS #1 v1.5 with SHA-1), for the signed texts the maker's servers send.
#include <string_view>

namespace kit {

// [any thread] True when signatureHex (hexadecimal digits, either case) is a valid signature of the
// payload's bytes under the public key (PEM, "PUBLIC KEY"). False for a key that
// does not load, a signature that is not hexadecimal, or one that does not verify.
bool verifyRsaSha1HexSignature(std::string_view publicKeyPem, std::string_view payload, std::string_view signatureHex);

}  // namespace kit
