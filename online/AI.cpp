/*
 * Sends the AI service's requests over HTTP and brings each reply back to the callback that came
 * with it. A request method fills an AIRequest, makes a client and an unstarted task, and enlists
 * them through addPendingRequest, which also sets up the poll timer. From then on notify drives
 * everything: it counts down, starts tasks, has buildResponse read a finished reply according to
 * its kind, and calls the callback. The list, the timer id and the installation id are shared
 * under lock_, which is still held while a callback runs.
 */
#include "online/AI.h"

#include "online/AICallBack.h"
#include "online/OnlineSettings.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/kit/HttpClient.h"
#include "platform/kit/Json.h"
#include "platform/kit/LocalTime.h"
#include "platform/kit/Sha256.h"
#include "platform/kit/ThreadPool.h"
#include "platform/os/MutexGuard.h"

#include <nlohmann/json.hpp>

#include <cctype>

// One enlisted request with all it needs until delivery. Members are destroyed in reverse order,
// so the task goes before the client that made it; keep the client declared first.
struct AI::Pending {
    std::unique_ptr<kit::HttpClient> client;
    std::unique_ptr<kit::HttpTask> task;
    std::unique_ptr<AICallBack> callback;
    AIRequest request;
    // Ticks left before the task is started: 0 starts it on the next tick, and -1 marks it as
    // started.
    int32_t countdown = 0;
};

AI::AI() : pool_(kit::ThreadPool::shared()) {}

AI::~AI() {
    MutexGuard guard(&lock_);
    // The timer's lambda holds this object's address, so the entry must be gone before the object
    // is.
    IdleScheduler::gui().remove(poll_);
    poll_ = 0;
    pending_.clear();  // tasks cancel their transfers; callbacks are deleted uncalled
}

void AI::setInstallationId(std::optional<std::string> id) {
    MutexGuard guard(&lock_);
    installationId_ = std::move(id);
    // Drops a source set earlier, which would otherwise overwrite this identifier at the next
    // licHashHex.
    installationIdSource_ = nullptr;
}

void AI::setInstallationIdSource(std::function<std::optional<std::string>()> source) {
    MutexGuard guard(&lock_);
    installationId_.reset();
    installationIdSource_ = std::move(source);
}

std::string AI::licHashHex() {
    MutexGuard guard(&lock_);
    // The source is asked once and its answer kept, even when that is no identifier: "_" is then
    // hashed from there on.
    if (installationIdSource_) {
        installationId_ = installationIdSource_();
        installationIdSource_ = nullptr;
    }
    std::string text = installationId_.value_or("_");
    // Only the identifier is lower-cased; the salt is appended afterwards as it stands, so "AB-1"
    // gives "ab-1" plus the salt. The cast to unsigned char is needed because tolower is undefined
    // for negative values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text += onlineSettings().licHashSalt;
    return kit::sha256Hex(text);
}

std::unique_ptr<kit::HttpClient> AI::newClient() const {
    auto client = std::make_unique<kit::HttpClient>();
    client->followRedirects = true;
    client->connectTimeoutSeconds = 10;
    client->readTimeoutSeconds = 10;
    client->setRequestHeader("Cache-Control", "no-cache, no-store");
    client->maxBodyBytes = kAIMaxReplyBytes;
    return client;
}

void AI::submitGeneration(const std::string& accountId, const std::string& workspaceHash, const std::string& plugHash,
                          const AIParams& params, AICallBack* callback) {
    kit::JsonDocument body;
    params.toJson(body);
    body.updateString("workspace_hash", workspaceHash);
    body.updateString("plug_hash", plugHash);
    body.updateString("lic_hash", licHashHex());
    AIRequest request;
    request.kind = AIRequest::Generate;
    request.targetFolder = params.targetFolder;
    // The account travels in text and comes back as the response's requestText, from which
    // AISubmitCallBack builds the task record it polls with.
    request.text = accountId;
    auto client = newClient();
    auto task = client->postJsonAsync(onlineSettings().aiTokenBase + kit::encodePathSegment(accountId) + "/generate", "application/json",
                                      body.emit(true));
    addPendingRequest(std::move(client), std::move(task), callback, request);
}

void AI::requestTokenInfo(const std::string& accountId, AICallBack* callback) {
    AIRequest request;
    request.kind = AIRequest::TokenInfo;
    request.text = accountId;
    getAsync(onlineSettings().aiTokenBase + kit::encodePathSegment(accountId), callback, request);
}

void AI::requestConfig(const std::string& accountId, AICallBack* callback) {
    AIRequest request;
    request.kind = AIRequest::Config;
    request.text = accountId;
    getAsync(onlineSettings().aiTokenBase + kit::encodePathSegment(accountId) + "/config", callback, request);
}

std::string AI::jobStatusUrl(const std::string& tokenBase, const AITaskRecord& task, int64_t localSeconds) {
    // Both parts come from outside (the user, the server): each stays one path segment.
    return tokenBase + kit::encodePathSegment(task.accountId) + "/job/" + kit::encodePathSegment(task.taskUuid) +
           "?t=" + std::to_string(localSeconds);
}

void AI::requestJobStatus(const AITaskRecord& task, AICallBack* callback, int32_t countdown) {
    AIRequest request;
    request.kind = AIRequest::JobStatus;
    request.text = task.accountId;
    request.taskUuid = task.taskUuid;
    request.targetFolder = task.targetFolder;
    // Counted in poll ticks of 100 ms. A countdown of 100 falls to 0 on the hundredth tick and the
    // request starts on the one after, about ten seconds on. The time in the address is taken now,
    // not at that start.
    request.countdown = countdown;
    getAsync(jobStatusUrl(onlineSettings().aiTokenBase, task, kit::nowLocalUnixSeconds()), callback, request);
}

void AI::getAsync(const std::string& url, AICallBack* callback, const AIRequest& request) {
    auto client = newClient();
    auto task = client->getAsync(url);
    addPendingRequest(std::move(client), std::move(task), callback, request);
}

void AI::addPendingRequest(std::unique_ptr<kit::HttpClient> client, std::unique_ptr<kit::HttpTask> task,
                           AICallBack* callback, const AIRequest& request) {
    // Owned before the check below, so that the early return deletes the callback.
    std::unique_ptr<AICallBack> owned(callback);
    if (!task) return;  // dropped: nothing enlisted, the callback is never called
    MutexGuard guard(&lock_);
    auto entry = std::make_unique<Pending>();
    entry->client = std::move(client);
    entry->task = std::move(task);
    entry->callback = std::move(owned);
    entry->request = request;
    entry->countdown = request.countdown;
    pending_.push_back(std::move(entry));
    // Added with the first request and kept until the destructor, even while the list is empty;
    // poll_ being set prevents a second timer.
    if (!poll_) poll_ = IdleScheduler::gui().addTimer(kPollIntervalMs, [this] { notify(this, kTimerFired); });
}

std::size_t AI::pendingCount() {
    MutexGuard guard(&lock_);
    return pending_.size();
}

void AI::notify(CBaseObject*, const char* message) {
    if (!message || std::string(message) != kTimerFired) return;
    // A callback called below may come back into addPendingRequest, which takes lock_ again on
    // this thread, so the mutex has to allow nested locking.
    MutexGuard guard(&lock_);
    for (auto& entry : pending_) {
        if (entry->countdown < 0) continue;
        // The decrement that follows takes the countdown to -1, so a task is run once and skipped
        // by this loop afterwards.
        if (entry->countdown == 0) entry->task->run();
        --entry->countdown;
    }
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        Pending& entry = **it;
        // An unfinished request does not hold up later ones: with the first still running and the
        // next two completed, this tick delivers the second and the following tick the third.
        if (entry.countdown > 0 || !entry.task->isFinished() || !entry.task->isCompleted()) continue;
        // Built while the entry is still in the list, because the reference goes through the slot
        // that is emptied next.
        const AIResponse response = buildResponse(entry);
        // Moved out before the erase, so that client, task and callback live until onResponse has
        // returned.
        std::unique_ptr<Pending> delivered = std::move(*it);
        pending_.erase(it);
        // The lock stays held: a callback may enlist new requests, which land after the removed entry.
        delivered->callback->onResponse(response);
        // Must leave the loop here: the erase, and any request the callback enlisted, have
        // invalidated the iterator.
        return;
    }
}

// Accepts 1 to 128 letters, digits, '-', '_' and '.', since the id becomes a path segment of the
// job address. An id of dots alone is refused, because "." and ".." have a meaning of their own in
// a path: "a.b" passes, ".." does not.
bool isValidAITaskId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    bool onlyDots = true;
    for (const char c : id) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
        if (c != '.') onlyDots = false;
    }
    return !onlyDots;
}

namespace {

// A member as text when present, not null and with a text form; empty otherwise.
std::string memberText(const kit::JsonDocument& json, const char* name) {
    return json.stringOf(name).value_or("");
}

}  // namespace

AIResponse AI::buildResponse(const Pending& entry) const {
    AIResponse response;
    response.kind = entry.request.kind;
    const kit::HttpResult result = entry.task->result();
    if (entry.request.kind == AIRequest::JobStatus) {
        // Known with or without a reply, so a poll that got none can be tried again.
        response.task.accountId = entry.request.text;
        response.task.taskUuid = entry.request.taskUuid;
        response.task.targetFolder = entry.request.targetFolder;
    }
    if (!result.gotReply) {
        // A non-zero errorCode is how the callbacks recognise a request without a reply. Any
        // reply, even a 500, sets it to 0 below and is judged by its status.
        response.errorCode = result.connectFailReason;
        return response;
    }
    response.status = result.status;
    response.requestText = entry.request.text;
    response.errorCode = 0;
    response.body = result.body;
    const std::string& text = result.body;
    kit::JsonDocument json;
    switch (entry.request.kind) {
        case AIRequest::Generate:
            if (!json.load(text)) break;
            if (json.stringOf("id")) {
                const std::string id = *json.stringOf("id");
                if (isValidAITaskId(id)) {
                    response.generateReply.taskId = id;
                    response.generateReply.targetFolder = entry.request.targetFolder;
                } else {
                    // Tells the submit callback that an id came but cannot be used, so that it
                    // reports an error instead of polling.
                    response.taskIdRefused = true;
                }
            }
            // contains is false for a body that is not an object, so the lookup is made only where
            // the key exists. The member is copied into a document of its own because parseJson
            // takes a whole one.
            if (json.value().contains("token_info") && json.value()["token_info"].is_object()) {
                kit::JsonDocument info;
                info.value() = json.value()["token_info"];
                response.tokenInfo.parseJson(info);
            }
            if (response.status == 401 || response.status == 429) {
                response.generateReply.code = memberText(json, "code");
                std::string message = memberText(json, "message");
                if (!message.empty()) {
                    // Closes the sentence only where it lacks punctuation: "Limit reached" becomes
                    // "Limit reached." under the heading, while "Wait!" keeps its ending. An empty
                    // message stays empty, without a heading.
                    if (!std::ispunct(static_cast<unsigned char>(message.back()))) message += ".";
                    message = "*** ATTENTION ***\n" + message;
                }
                response.generateReply.message = message;
            }
            break;
        case AIRequest::TokenInfo:
            if (json.load(text))
                response.tokenInfo.parseJson(json);
            else
                response.tokenInfo.raw = text;
            break;
        case AIRequest::Config:
            // Passed on unparsed; AIConfigCallBack hands this text to the cache writer.
            response.configText = text;
            break;
        case AIRequest::JobStatus:
            if (json.load(text)) {
                response.task.status = memberText(json, "status");
                response.task.payload = memberText(json, "base64Data");
            }
            break;
        default:
            break;
    }
    return response;
}
