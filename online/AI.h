#pragma once
// The client of the maker's AI preset service. Each instance's browser model owns one. Requests go out
// as kit HTTP tasks and wait in a pending list that a 100 ms Timer entry of the GUI thread's idle
// scheduler polls (platform/gui/IdleScheduler.h); a completed request is turned into an AIResponse and
// handed to its callback, at most one per tick, in the order the requests were made.
#include "core/AIParams.h"
#include "core/AITaskRecord.h"
#include "online/AIRequest.h"
#include "platform/gui/CBaseObject.h"
#include "platform/os/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AICallBack;
namespace kit {
class HttpClient;
class HttpTask;
class ThreadPool;
}  // namespace kit

class AI : public CBaseObject {
public:
    static constexpr const char* kTimerFired = "timer fired";
    static constexpr int kPollIntervalMs = 100;

    // [GUI thread]
    AI();
    // [GUI thread] Stops the polls and drops every pending request without calling its callback.
    ~AI() override;

    // [GUI thread] The installation identifier behind "lic_hash"; none until set (then "_" is hashed).
    void setInstallationId(std::optional<std::string> id);
    // [GUI thread] The same, worked out by source when "lic_hash" is first needed: the machine key
    // is a digest, and the digest library's set-up costs every instance memory and time that
    // only an online request needs.
    void setInstallationIdSource(std::function<std::optional<std::string>()> source);
    // [GUI thread] SHA-256 (64 upper-case hex digits) of the lower-cased installation identifier + salt.
    std::string licHashHex();

    // Each request takes ownership of its callback. [GUI thread]
    void submitGeneration(const std::string& accountId, const std::string& workspaceHash,
                          const std::string& plugHash, const AIParams& params, AICallBack* callback);
    void requestTokenInfo(const std::string& accountId, AICallBack* callback);
    void requestConfig(const std::string& accountId, AICallBack* callback);
    void requestJobStatus(const AITaskRecord& task, AICallBack* callback, int32_t countdown);
    void getAsync(const std::string& url, AICallBack* callback, const AIRequest& request);
    // [GUI thread] Enlists a request; without a task the request and its callback are dropped.
    void addPendingRequest(std::unique_ptr<kit::HttpClient> client, std::unique_ptr<kit::HttpTask> task,
                           AICallBack* callback, const AIRequest& request);

    // [GUI thread] The poll's notification: starts requests whose countdown ran out and delivers the
    // first completed one. Any message but kTimerFired is ignored.
    void notify(CBaseObject* sender, const char* message);

    // [GUI thread] Requests waiting, running or finished but not delivered.
    std::size_t pendingCount();
    // [any thread] The job-status address for a task at the given local-time seconds.
    static std::string jobStatusUrl(const std::string& tokenBase, const AITaskRecord& task, int64_t localSeconds);

private:
    struct Pending;
    std::unique_ptr<kit::HttpClient> newClient() const;
    AIResponse buildResponse(const Pending& entry) const;

    Mutex lock_;
    uint64_t poll_ = 0;  // the idle scheduler's Timer entry, once a request was made
    std::vector<std::unique_ptr<Pending>> pending_;
    std::optional<std::string> installationId_;
    std::function<std::optional<std::string>()> installationIdSource_;  // consumed at the first use
    // Kept for the life of the client so the kit's pool is not rebuilt between requests.
    std::shared_ptr<kit::ThreadPool> pool_;
};
