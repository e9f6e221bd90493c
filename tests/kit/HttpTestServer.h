#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: it answers each request from a handler on its own
// thread, one connection at a time, and records what it received. It never reaches beyond the loopback
// address and stops with its object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/kit/HttpClient.h"
#include "support/TlsTestAuthority.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HttpTestRequest {
    std::string method, target, headers, body;
};

// Every field has an initializer (even `{}`), so that a reply written as {status, body} does not warn
// about the fields it leaves out.
struct HttpTestReply {
    int status = 200;
    std::string body{};
    std::string contentType = "text/plain";
    std::string location{};     // sent as a Location header when not empty (redirects)
    bool closeWithoutReply = false;  // hang up after reading the request
    int stallMs = 0;            // wait this long (or until the server stops) before answering
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

    enum class Transport { Plain, Tls };

    explicit HttpTestServer(Handler handler, Transport transport = Transport::Plain)
        : handler_(std::move(handler)), tls_(transport == Transport::Tls) {
        // Test runs turn the network off; a server on the loopback address is what these tests talk to.
        networkWasOn_ = kit::networkAccessEnabled();
        kit::setNetworkAccess(true);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { loop(); });
    }
    ~HttpTestServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        kit::setNetworkAccess(networkWasOn_);
    }

    // "http://127.0.0.1:<port>", or https for a TLS server (its authority: TlsTestAuthority::shared()).
    std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // Connections accepted, whether or not a request was read from them.
    size_t connectionCount() const { return connections_.load(); }
    std::vector<HttpTestRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t requestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

private:
    void loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            timeval timeout{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            std::unique_ptr<TlsConnection> tls;
            if (tls_) {
                tls = std::make_unique<TlsConnection>(TlsTestAuthority::shared(), client);
                if (!tls->ok()) {
                    ::close(client);
                    continue;
                }
            }
            serve(client, tls.get());
            tls.reset();
            ::close(client);
        }
    }

    static long readSome(int client, TlsConnection* tls, char* buffer, size_t size) {
        if (tls) return tls->read(buffer, int(size));
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return -1;
        return ::recv(client, buffer, size, 0);
    }

    static long writeSome(int client, TlsConnection* tls, const char* data, size_t size) {
        if (tls) return tls->write(data, int(size > (1 << 20) ? (1 << 20) : size));
        return ::send(client, data, size, MSG_NOSIGNAL);
    }

    void serve(int client, TlsConnection* tls) {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            const long n = readSome(client, tls, buffer, sizeof buffer);
            if (n <= 0) return;
            data.append(buffer, static_cast<size_t>(n));
            headerEnd = data.find("\r\n\r\n");
        }
        HttpTestRequest request;
        const std::string head = data.substr(0, headerEnd);
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        request.method = head.substr(0, sp1);
        request.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        request.headers = head.substr(head.find("\r\n") + 2);
        size_t contentLength = 0;
        for (const char* key : {"Content-Length:", "content-length:"}) {
            const size_t at = head.find(key);
            if (at != std::string::npos) contentLength = std::stoul(head.substr(at + std::string(key).size()));
        }
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < contentLength) {
            const long n = readSome(client, tls, buffer, sizeof buffer);
            if (n <= 0) break;
            request.body.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        const HttpTestReply reply = handler_(request);
        if (reply.closeWithoutReply) return;
        for (int waited = 0; waited < reply.stallMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stop_) return;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) +
                          "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        while (sent < out.size() && !stop_) {
            const long n = writeSome(client, tls, out.data() + sent, out.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }

    Handler handler_;
    bool tls_ = false;
    std::atomic<size_t> connections_{0};
    bool networkWasOn_ = true;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpTestRequest> requests_;
};

// A loopback address on which nothing listens (the port of a socket bound and closed again).
inline std::string unusedLoopbackBase() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace testsupport
