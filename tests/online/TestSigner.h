/*
 * Gives a test both halves of a signature check: the public key as PEM text for the settings, and
 * signed texts for the server to send. A second instance has a key of its own, so its signatures
 * fail against the first one's public key.
 */
#pragma once
// A throw-away RSA key pair made by the test, to sign texts the way the maker's servers do:
// payload "|" hex(RSA-SHA1 signature).
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>

class TestSigner {
public:
    TestSigner() { key_ = EVP_RSA_gen(1024); }
    ~TestSigner() { EVP_PKEY_free(key_); }
    // A copy would hold the same raw key pointer, and both destructors would free it.
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    std::string publicKeyPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_);
        char* data = nullptr;
        // The pointer leads into the BIO's own memory and the text has no closing zero, so it is
        // copied by length before the BIO is freed.
        const long n = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<size_t>(n));
        BIO_free(bio);
        return pem;
    }

    std::string signatureHex(const std::string& payload) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key_);
        EVP_DigestSignUpdate(ctx, payload.data(), payload.size());
        // With a null buffer, this call only reports the largest possible length. The second call
        // writes the signature and sets the real length, hence the resize.
        EVP_DigestSignFinal(ctx, nullptr, &len);
        std::string sig(len, '\0');
        EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len);
        sig.resize(len);
        EVP_MD_CTX_free(ctx);
        static const char* digits = "0123456789abcdef";
        std::string hex;
        // The byte has to be unsigned, as a negative value would give an index outside the digits.
        // 0xA7 becomes "a7".
        for (unsigned char c : sig) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    }

    // payload "|" signature
    std::string sign(const std::string& payload) const { return payload + "|" + signatureHex(payload); }

private:
    EVP_PKEY* key_ = nullptr;
};
