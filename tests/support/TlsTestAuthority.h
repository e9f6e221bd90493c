#pragma once
// A certificate authority made at test time, and a server certificate it signs for 127.0.0.1 and
// "localhost", so the tests talk TLS to a loopback server with verification left on: the client is
// told to trust this authority's file and nothing else changes.
#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace testsupport {

class TlsTestAuthority {
public:
    // Makes the keys and certificates and writes the authority's certificate (PEM) into a temporary file in TMPDIR.
    TlsTestAuthority();
    ~TlsTestAuthority();
    TlsTestAuthority(const TlsTestAuthority&) = delete;
    TlsTestAuthority& operator=(const TlsTestAuthority&) = delete;

    // The PEM file a client trusts.
    const std::string& caFile() const { return caFile_; }
    // A server context presenting the signed certificate.
    ssl_ctx_st* serverContext() const { return ctx_; }

    // The process's shared authority (made once).
    static const TlsTestAuthority& shared();

private:
    std::string caFile_;
    ssl_ctx_st* ctx_ = nullptr;
};

// One accepted TLS connection over a connected socket; the handshake runs in the constructor.
class TlsConnection {
public:
    TlsConnection(const TlsTestAuthority& authority, int fd);
    ~TlsConnection();
    bool ok() const { return ok_; }
    long read(char* buffer, int size);
    long write(const char* data, int size);

private:
    ssl_st* ssl_ = nullptr;
    bool ok_ = false;
};

}  // namespace testsupport
