#pragma once
// HTTP(S) requests on libcurl. Certificates and host names are always verified against the system's
// trust store; only http and https are spoken, and redirects are followed to https addresses only, so a
// reply can never be pulled from a downgraded or local (file:) source. Loopback addresses bypass any
// proxy.
//
// Asynchronous requests come back as an HttpTask that runs on the kit's thread pool once started; the
// GUI thread polls it. A synchronous get() serves worker threads.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Why a request got no HTTP reply. 0 means a reply arrived (whatever its status).
enum HttpConnectFailReason : int32_t {
    kConnectOk = 0,
    kConnectBadAddress = 1,     // no host name, or a scheme other than http/https
    kConnectDnsFailed = 2,
    kConnectAborted = 4,        // cancelled by the caller
    kConnectInternal = 5,       // any other failure before or during the transfer
    kConnectTimedOut = 6,
    kConnectRefused = 7,
    kConnectTlsFailed = 100,    // handshake failed or the certificate did not verify
    kConnectDisabled = 101,     // network access is turned off for this process; no socket was opened
    kConnectInsecureRedirect = 102,  // the server redirected to a plain-http (or other non-https) address
    kConnectReplyTooLarge = 103,     // the reply body grew past the request's limit
};

// [any thread] Turns every request of this process off (or on again). Off, a request fails at once with
// kConnectDisabled before any socket is opened.
void setNetworkAccess(bool enabled);
bool networkAccessEnabled();

// [any thread] A file of trusted certificate authorities (PEM) used instead of the system's trust store;
// empty restores the system store. Verification itself is never turned off.
void setTrustedCaFile(const std::string& path);
std::string trustedCaFile();

struct HttpRequestSpec {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool followRedirects = true;
    int32_t connectTimeoutSeconds = 10;
    int32_t readTimeoutSeconds = 10;  // the transfer ends when no byte arrives for this long
    std::size_t maxBodyBytes = 64u << 20;  // a longer reply is cut off and fails (kConnectReplyTooLarge)
};

struct HttpResult {
    bool gotReply = false;       // an HTTP status line arrived
    int32_t status = 0;          // HTTP status, 0 without reply
    std::string body;            // the reply body as received
    int32_t connectFailReason = kConnectOk;
};

// [any thread] Percent-encodes text as one path segment of a URL: letters, digits and "-._~" stay, every
// other byte becomes %XX, so the text can never add a path separator, a query or a fragment.
std::string encodePathSegment(std::string_view text);

// [any thread] Performs one request now, on the calling thread. cancelled, when given, is polled during
// the transfer; true aborts it (reason kConnectAborted).
HttpResult performHttpRequest(const HttpRequestSpec& spec, const std::function<bool()>& cancelled = nullptr);

class HttpTask {
public:
    enum class State { NotStarted, Running, Completed, Canceled, Aborted };

    explicit HttpTask(HttpRequestSpec spec);
    // [owner thread] Cancels a running transfer; the pool finishes it on its own.
    ~HttpTask();
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // [owner thread] Queues the transfer on the kit's pool. False when already started or the pool is
    // shutting down (the task is then Aborted).
    bool run();
    // [any thread] Asks a running transfer to stop: it ends Canceled. A task not yet started becomes
    // Canceled at once.
    void cancel();

    State state() const;
    // Completed, Canceled or Aborted.
    bool isFinished() const;
    // The transfer ran to its end (with or without a reply).
    bool isCompleted() const { return state() == State::Completed; }
    // Completed with an HTTP reply.
    bool succeeded() const;
    // [any thread] Waits at most `timeout` for the task to finish; true when finished.
    bool waitFinished(std::chrono::milliseconds timeout) const;

    // [owner thread, after isFinished()] The outcome; empty values before.
    HttpResult result() const;
    const HttpRequestSpec& spec() const;

private:
    struct Shared;
    std::shared_ptr<Shared> state_;
    // Held by the task, never by the job running on the pool, so the pool is never shut down from one of
    // its own threads.
    std::shared_ptr<class ThreadPool> pool_;
};

class HttpClient {
public:
    bool followRedirects = true;
    int32_t connectTimeoutSeconds = 10;
    int32_t readTimeoutSeconds = 10;
    std::size_t maxBodyBytes = 64u << 20;

    // [owner thread] Adds a header sent with every later request, or replaces the value of one of that name.
    void setRequestHeader(const std::string& name, const std::string& value);

    // [owner thread] An unstarted GET task (QuickGetObj form: status and body both available).
    std::unique_ptr<HttpTask> getAsync(const std::string& url) const;
    // [owner thread] An unstarted POST of a JSON text with the given content type.
    std::unique_ptr<HttpTask> postJsonAsync(const std::string& url, const std::string& contentType,
                                            const std::string& json) const;

    // [any thread] A GET now: the body when a reply arrived, whatever its status; nothing without reply.
    // lastStatus() and connectFailReason() tell more.
    std::optional<std::string> get(const std::string& url, const std::function<bool()>& cancelled = nullptr);
    int32_t lastStatus() const { return lastStatus_.load(); }
    int32_t connectFailReason() const { return connectFailReason_.load(); }

private:
    HttpRequestSpec makeSpec(const std::string& method, const std::string& url) const;

    std::vector<std::pair<std::string, std::string>> headers_;
    std::atomic<int32_t> lastStatus_{0};
    std::atomic<int32_t> connectFailReason_{0};
};

}  // namespace kit
