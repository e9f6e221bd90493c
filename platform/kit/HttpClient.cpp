/*
 * Carries out HTTP requests with libcurl, on the calling thread or as jobs on the shared thread
 * pool. performHttpRequest does a whole transfer and turns libcurl's outcome into an HttpResult.
 * HttpClient copies its settings into a request spec, and HttpTask queues one such spec and
 * publishes the result. A task and its job share one state object, so the job may outlive the
 * task, and cancelling a running job only sets a flag that the progress callback polls. The
 * network switch and the CA file belong to the process and are read when a request starts.
 */
#include "platform/kit/HttpClient.h"

#include "platform/kit/ThreadPool.h"

#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kit {

namespace {

// Run before the first easy handle is made. call_once lets several threads send their first
// request together: one initialises libcurl while the others wait for it.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Test runs and users who want the program offline set ZELVO_NETWORK=off before it starts.
bool networkOnAtStart() {
    const char* value = std::getenv("ZELVO_NETWORK");
    return !(value && std::strcmp(value, "off") == 0);
}

// The environment is read once, during static initialisation; after that only setNetworkAccess
// changes the switch.
std::atomic<bool> networkOn{networkOnAtStart()};
std::mutex caMutex;
std::string caFile;

struct BodySink {
    std::string* body;
    std::size_t limit;
    // Tells a body over the limit from other write failures, since libcurl reports both with the
    // same error code.
    bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    // A body of exactly the limit is accepted: with a limit of 10 and 8 bytes stored, a chunk of 2
    // fits and a chunk of 3 ends the transfer with none of it stored.
    if (sink->body->size() + n > sink->limit) {
        sink->overflowed = true;
        return 0;  // makes the transfer fail instead of growing without bound
    }
    sink->body->append(data, n);
    return n;
}

struct ProgressContext {
    const std::function<bool()>* cancelled;
};

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<ProgressContext*>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which reasonFor turns
    // into kConnectAborted. An empty function counts as "not cancelled".
    return (ctx->cancelled && *ctx->cancelled && (*ctx->cancelled)()) ? 1 : 0;
}

int32_t reasonFor(CURLcode code) {
    switch (code) {
        case CURLE_OK: return kConnectOk;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return kConnectBadAddress;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return kConnectDnsFailed;
        case CURLE_ABORTED_BY_CALLBACK: return kConnectAborted;
        case CURLE_OPERATION_TIMEDOUT: return kConnectTimedOut;
        case CURLE_COULDNT_CONNECT: return kConnectRefused;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return kConnectTlsFailed;
        default: return kConnectInternal;
    }
}

// A redirect was refused because its address is not https: libcurl reports the scheme as unsupported
// after it has seen a redirect location.
bool refusedRedirect(CURL* curl, CURLcode code) {
    // Without a sign of a redirect, the unsupported scheme was in the request's own address, and
    // reasonFor then reports kConnectBadAddress.
    if (code != CURLE_UNSUPPORTED_PROTOCOL) return false;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    return (location && *location) || redirects > 0;
}

}  // namespace

std::string encodePathSegment(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, and its shifted value would then index before the start of
        // hex. As an unsigned byte, 0xC3 gives the digits at 12 and 3, so "%C3"; "a/b" becomes
        // "a%2Fb".
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

void setNetworkAccess(bool enabled) { networkOn.store(enabled); }
bool networkAccessEnabled() { return networkOn.load(); }

void setTrustedCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(caMutex);
    caFile = path;
}

std::string trustedCaFile() {
    std::lock_guard<std::mutex> lock(caMutex);
    return caFile;
}

HttpResult performHttpRequest(const HttpRequestSpec& spec, const std::function<bool()>& cancelled) {
    HttpResult result;
    if (!networkAccessEnabled()) {
        result.connectFailReason = kConnectDisabled;
        return result;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.connectFailReason = kConnectInternal;
        return result;
    }
    // libcurl keeps only the addresses of ctx and of the sink below, so both must live until
    // curl_easy_perform returns.
    ProgressContext ctx{&cancelled};
    curl_slist* headers = nullptr;
    for (const auto& h : spec.headers) headers = curl_slist_append(headers, (h.first + ": " + h.second).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Narrower than the line above: the first address may be plain http, but no redirect may lead
    // to one.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Never relaxed: a reply from a host that cannot prove its name is no reply.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string trusted = trustedCaFile();
    if (!trusted.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, trusted.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Requests run on several threads, and signals, which libcurl may otherwise use for timeouts,
    // concern the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(spec.connectTimeoutSeconds));
    // The two low-speed options together form the read timeout: under 1 byte per second for
    // readTimeoutSeconds ends the transfer. There is no cap on the total time, so a slow but
    // steady reply may take as long as it needs.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(spec.readTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink{&result.body, spec.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Refuses a reply at once when its announced length is over the limit; appendBody catches
    // replies that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(spec.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
    // libcurl does not copy the list, so it is freed only after the transfer.
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (spec.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The body is not copied either and must stay unchanged during the transfer. Its size is
        // passed separately, so zero bytes inside it are sent too.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, spec.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    } else if (spec.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Any HTTP status counts as a reply, a 404 or 500 included. Success without a status is
    // treated as an internal failure below.
    if (code == CURLE_OK && status > 0) {
        result.gotReply = true;
        result.status = static_cast<int32_t>(status);
    } else {
        // Drops a partly received body, so that a failed request never hands out a truncated one.
        result.body.clear();
        // The order matters: reasonFor would report a body over the limit as an internal error and
        // a refused redirect as a bad address, so both are tested first.
        if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED)
            result.connectFailReason = kConnectReplyTooLarge;
        else if (refusedRedirect(curl, code))
            result.connectFailReason = kConnectInsecureRedirect;
        else
            result.connectFailReason = code == CURLE_OK ? kConnectInternal : reasonFor(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// What the task and its pool job have in common. Each holds a shared_ptr to it, so it lives until
// the later of the two lets go.
struct HttpTask::Shared {
    explicit Shared(HttpRequestSpec s) : spec(std::move(s)) {}
    const HttpRequestSpec spec;
    std::atomic<State> state{State::NotStarted};
    std::atomic<bool> cancelRequested{false};
    mutable std::mutex mutex;
    mutable std::condition_variable finished;
    HttpResult result;  // written once under mutex before the state turns final

    // Sets the result and the final state under one lock, so a waiter that sees the final state
    // also finds the result. Waiters are woken after the unlock, so they need not block on the
    // mutex again.
    void finish(State final, HttpResult r) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            result = std::move(r);
            state.store(final);
        }
        finished.notify_all();
    }
};

HttpTask::HttpTask(HttpRequestSpec spec) : state_(std::make_shared<Shared>(std::move(spec))) {}

// Does not wait: a job still queued sees the flag and skips its transfer, a running one stops at
// its next progress call.
HttpTask::~HttpTask() { state_->cancelRequested.store(true); }

bool HttpTask::run() {
    State expected = State::NotStarted;
    // Only one call can move the state on from NotStarted, so a second run() fails, and so does
    // one that comes after cancel().
    if (!state_->state.compare_exchange_strong(expected, State::Running)) return false;
    pool_ = ThreadPool::shared();
    std::weak_ptr<Shared> weak = state_;
    std::shared_ptr<Shared> shared = state_;
    // The job owns the shared state and can finish after the task is gone. The second callback
    // holds it weakly and does nothing once no owner is left.
    const bool queued = pool_->post(
        [shared] {
            HttpResult r;
            if (!shared->cancelRequested.load())
                r = performHttpRequest(shared->spec, [shared] { return shared->cancelRequested.load(); });
            // A cancel that comes after the full reply arrived changes nothing: the task ends
            // Completed and keeps the reply. Without a reply, a requested cancel makes it
            // Canceled, whatever reason the transfer gave.
            const bool cancelled = shared->cancelRequested.load() &&
                                   (!r.gotReply || r.connectFailReason == kConnectAborted);
            shared->finish(cancelled ? State::Canceled : State::Completed, std::move(r));
        },
        [weak] {
            if (auto s = weak.lock()) s->finish(State::Aborted, HttpResult{});
        });
    // The job will not run, so the final state is set here; otherwise the task would stay Running.
    if (!queued) state_->finish(State::Aborted, HttpResult{});
    return queued;
}

void HttpTask::cancel() {
    state_->cancelRequested.store(true);
    bool changed = false;
    {
        // Under the mutex, so a waiter between its check and its sleep cannot miss the change.
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Succeeds only for a task that was not started. For a running one the flag is enough, and
        // the job sets the final state and wakes the waiters.
        State expected = State::NotStarted;
        changed = state_->state.compare_exchange_strong(expected, State::Canceled);
    }
    if (changed) state_->finished.notify_all();
}

HttpTask::State HttpTask::state() const { return state_->state.load(); }

const HttpRequestSpec& HttpTask::spec() const { return state_->spec; }

bool HttpTask::isFinished() const {
    const State s = state();
    return s == State::Completed || s == State::Canceled || s == State::Aborted;
}

bool HttpTask::succeeded() const {
    if (!isCompleted()) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result.gotReply;
}

bool HttpTask::waitFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The condition is tested before the first sleep and after each wake-up, so a finished task
    // returns at once. A task that was never started or cancelled runs into the timeout.
    return state_->finished.wait_for(lock, timeout, [this] { return isFinished(); });
}

HttpResult HttpTask::result() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result;
}

void HttpClient::setRequestHeader(const std::string& name, const std::string& value) {
    for (auto& h : headers_)
        if (h.first == name) {
            h.second = value;
            return;
        }
    headers_.emplace_back(name, value);
}

// The spec is a copy, so later changes to the client do not reach tasks already made from it.
HttpRequestSpec HttpClient::makeSpec(const std::string& method, const std::string& url) const {
    HttpRequestSpec spec;
    spec.method = method;
    spec.url = url;
    spec.headers = headers_;
    spec.followRedirects = followRedirects;
    spec.connectTimeoutSeconds = connectTimeoutSeconds;
    spec.readTimeoutSeconds = readTimeoutSeconds;
    spec.maxBodyBytes = maxBodyBytes;
    return spec;
}

std::unique_ptr<HttpTask> HttpClient::getAsync(const std::string& url) const {
    if (url.empty()) return nullptr;
    return std::make_unique<HttpTask>(makeSpec("GET", url));
}

std::unique_ptr<HttpTask> HttpClient::postJsonAsync(const std::string& url, const std::string& contentType,
                                                    const std::string& json) const {
    if (url.empty()) return nullptr;
    HttpRequestSpec spec = makeSpec("POST", url);
    spec.body = json;
    spec.headers.emplace_back("Content-Type", contentType);
    return std::make_unique<HttpTask>(std::move(spec));
}

std::optional<std::string> HttpClient::get(const std::string& url, const std::function<bool()>& cancelled) {
    HttpResult r = performHttpRequest(makeSpec("GET", url), cancelled);
    // Stored before the reply is tested, so a failed request also replaces the old values, with
    // status 0 and its reason.
    lastStatus_.store(r.status);
    connectFailReason_.store(r.connectFailReason);
    if (!r.gotReply) return std::nullopt;
    return std::move(r.body);
}

}  // namespace kit
