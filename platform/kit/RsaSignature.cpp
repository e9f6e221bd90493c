/*
 * Checks a hex-encoded RSA signature over a payload with OpenSSL. The signature text is decoded
 * first, then the PEM key is loaded, and only then does a digest context hash the payload and
 * compare. Bad input and library errors give false, just as a mismatch does.
 */
#include "platform/kit/RsaSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

namespace kit {

namespace {

// Two digits make one byte, high half first: "1F" gives 1 * 16 + 15 = 31. On a bad digit, out
// keeps the bytes decoded so far, so it is usable only after true.
bool hexToBytes(std::string_view hex, std::string& out) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// The caller owns the returned key and must free it; null means unreadable PEM or a key of another
// type.
EVP_PKEY* loadPublicKey(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key && EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

}  // namespace

bool verifyRsaSha1HexSignature(std::string_view publicKeyPem, std::string_view payload, std::string_view signatureHex) {
    std::string signature;
    if (publicKeyPem.empty() || !hexToBytes(signatureHex, signature)) return false;
    EVP_PKEY* key = loadPublicKey(publicKeyPem);
    if (!key) return false;
    bool valid = false;
    if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
        EVP_PKEY_CTX* pctx = nullptr;
        // The padding can be set only after Init has filled pctx, which belongs to ctx and is not
        // freed separately. Final may return a negative value on error, hence the comparison with
        // 1.
        if (EVP_DigestVerifyInit(ctx, &pctx, EVP_sha1(), nullptr, key) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_DigestVerifyUpdate(ctx, payload.data(), payload.size()) == 1)
            valid = EVP_DigestVerifyFinal(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                                          signature.size()) == 1;
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return valid;
}

}  // namespace kit
