/*
 * Both directions pass through one routine, run, which turns the key and vector texts into bytes
 * and drives OpenSSL's EVP cipher. Encryption adds base64 after that step; decryption removes it
 * before. Each call builds its own cipher context, so calls share no state, and a failed step
 * gives nothing rather than partial output.
 */
#include "platform/kit/Aes256Cbc.h"

#include "platform/kit/Base64.h"
#include "platform/kit/Sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace kit {
namespace {

// The first digit of a pair is the high half: "1f" gives 1 * 16 + 15 = 31. Empty input gives an
// empty string, not nothing, so callers must still check the length.
std::optional<std::string> hexBytes(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// A text of 64 characters with a non-hex one among them is not refused; it falls through to the
// hash.
std::string keyBytes(std::string_view keyText) {
    if (keyText.size() == 64)
        if (auto k = hexBytes(keyText)) return *k;
    return sha256(keyText);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<std::string> run(bool encrypt, std::string_view input, std::string_view keyText, std::string_view ivHex) {
    const auto iv = hexBytes(ivHex);
    if (!iv || iv->size() != 16) return std::nullopt;
    const std::string key = keyBytes(keyText);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv->data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) return std::nullopt;
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough: 20 bytes in become 32 out.
    std::vector<unsigned char> out(input.size() + 32);
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Encrypting, this writes the last padded block after the first n bytes; decrypting, it checks
    // and strips the padding.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n + tail));
}

}  // namespace

std::optional<std::string> aes256CbcEncryptToBase64(std::string_view plain, std::string_view keyText,
                                                    std::string_view ivHex) {
    auto cipher = run(true, plain, keyText, ivHex);
    if (!cipher) return std::nullopt;
    return base64Encode(*cipher);
}

std::optional<std::string> aes256CbcDecryptFromBase64(std::string_view base64, std::string_view keyText,
                                                      std::string_view ivHex) {
    const auto cipher = base64Decode(base64);
    // Padded cipher text has at least one block, so empty input cannot be valid. The 64 MiB limit
    // also keeps the length within the int that run passes to OpenSSL.
    if (!cipher || cipher->empty() || cipher->size() > (64u << 20)) return std::nullopt;
    return run(false, *cipher, keyText, ivHex);
}

}  // namespace kit
