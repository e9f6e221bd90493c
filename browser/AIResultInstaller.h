#pragma once
// Puts a finished AI generation's presets into their folder. The payload (base64 of a gzip-compressed
// tar archive) is unpacked on a worker thread into a staging folder beside the presets; only when every
// entry was read, is safe and was written do the files move into the target folder, so a damaged or
// hostile reply leaves the folder as it was and the job can be fetched again.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct AIResultInstall {
    bool ok = false;
    std::string error;               // why nothing was installed
    std::vector<std::string> files;  // names of the files placed in the folder
};

// [any thread] The whole job: decode, check, unpack to staging, move into folder, remove the staging
// folder. Never replaces an existing file: a name in use gets " (n)" before its extension.
AIResultInstall installAIResult(const std::string& base64Payload, const std::string& folder, const std::string& taskId);

// Limits of one generation's archive.
constexpr std::size_t kAIResultMaxBytes = 64u << 20;
constexpr std::size_t kAIResultMaxEntries = 2048;

// An installation running on the kit's thread pool. [GUI thread] owns it and polls it.
class AIResultInstallJob {
public:
    AIResultInstallJob(std::string taskId, std::string folder, std::string payload);
    ~AIResultInstallJob();
    bool isFinished() const;
    // Waits for the worker (tests and teardown).
    void wait() const;
    // [after isFinished()] The outcome.
    const AIResultInstall& result() const;
    const std::string& taskId() const { return taskId_; }
    const std::string& folder() const { return folder_; }
    std::string pendingKey;  // the browser's key of the folder, whose waiting animation ends with the job

private:
    struct Shared;
    std::string taskId_;
    std::string folder_;
    std::shared_ptr<Shared> shared_;
};
