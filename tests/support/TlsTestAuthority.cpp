/*
 * Builds a throwaway certificate chain in memory and serves TLS with it. The constructor makes a
 * self-signed authority, has it sign a server certificate, writes only the authority's certificate
 * to disk for clients to trust, and loads the server pair into one context. Each connection takes
 * its session from that context and runs the server side of the handshake on a socket that is
 * already connected.
 */
#include "TlsTestAuthority.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testsupport {

namespace {

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a test key");
    return key;
}

// The context gives the extension code both certificates, because "hash" is computed from the
// subject's public key: the key must be set on cert before this is called. X509_add_ext stores a
// copy, so ext is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("cannot make a certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: its own name becomes the issuer's and its own
// key signs. The caller owns the result.
X509* newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until 30 days ahead (3600 * 24 * 30 = 2,592,000 seconds).
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (ca) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

}  // namespace

TlsTestAuthority::TlsTestAuthority() {
    // A client that hangs up mid-reply must not end the test process: TLS writes cannot pass MSG_NOSIGNAL.
    ::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* caKey = newKey();
    X509* caCert = newCertificate(caKey, "Zelvo test authority", nullptr, nullptr, 1, true);
    EVP_PKEY* serverKey = newKey();
    X509* serverCert = newCertificate(serverKey, "127.0.0.1", caCert, caKey, 2, false);

    // In the run's TMPDIR (support/TestProcess.h), which goes with the run however it ends: a test killed
    // before the destructor leaves nothing in the machine's /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/zelvo-test-ca-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot write the test authority");
    FILE* file = fdopen(fd, "w");
    PEM_write_X509(file, caCert);
    fclose(file);
    caFile_ = path;

    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, serverCert);
    SSL_CTX_use_PrivateKey(ctx_, serverKey);
    // The context holds its own references to the certificate and key, so these frees drop only
    // the local ones.
    X509_free(serverCert);
    EVP_PKEY_free(serverKey);
    X509_free(caCert);
    EVP_PKEY_free(caKey);
}

TlsTestAuthority::~TlsTestAuthority() {
    SSL_CTX_free(ctx_);
    if (!caFile_.empty()) ::unlink(caFile_.c_str());
}

const TlsTestAuthority& TlsTestAuthority::shared() {
    static TlsTestAuthority authority;
    return authority;
}

TlsConnection::TlsConnection(const TlsTestAuthority& authority, int fd) {
    ssl_ = SSL_new(authority.serverContext());
    // The descriptor stays the caller's to close: SSL_free does not close a socket set this way.
    SSL_set_fd(ssl_, fd);
    ok_ = SSL_accept(ssl_) == 1;
    // OpenSSL's error queue belongs to the thread, so entries left here could be mistaken for a
    // later call's failure.
    if (!ok_) ERR_clear_error();
}

TlsConnection::~TlsConnection() {
    // Sends the closing alert without waiting for the peer's, and only where a handshake
    // completed.
    if (ok_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
}

// Zero or less means closed or failed, without telling which.
long TlsConnection::read(char* buffer, int size) {
    const int n = SSL_read(ssl_, buffer, size);
    if (n <= 0) ERR_clear_error();
    return n;
}

long TlsConnection::write(const char* data, int size) {
    const int n = SSL_write(ssl_, data, size);
    if (n <= 0) ERR_clear_error();
    return n;
}

}  // namespace testsupport
