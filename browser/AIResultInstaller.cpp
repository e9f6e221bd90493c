/*
 * Turns a base64 reply into preset files and offers the same work as a pool job that can be
 * polled. installAIResult checks the payload from the outside in (base64, gzip header, tar
 * entries) and touches the preset folder's own files only after the whole archive is unpacked into
 * a staging folder. AIResultInstallJob runs that function on a worker and shares a small locked
 * record with it, which is written once and then read by the owner.
 */
#include "browser/AIResultInstaller.h"

#include "platform/kit/ArchiveTar.h"
#include "platform/kit/Base64.h"
#include "platform/kit/ThreadPool.h"

#include <cctype>
#include <condition_variable>
#include <optional>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// "Name.zvp2" -> "Name (1).zvp2", "Name (2).zvp2", ... until the name is free.
fs::path freeName(const fs::path& folder, const std::string& name) {
    // name may hold subfolders, which are kept: "Bass/Sub.zvp2" becomes "Bass/Sub (1).zvp2" when
    // taken.
    fs::path target = folder / fs::path(name);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // name in use.
    if (!fs::exists(fs::symlink_status(target, ec))) return target;
    const fs::path original = fs::path(name);
    const std::string stem = original.stem().string();
    const std::string ext = original.extension().string();
    for (int n = 1; n < 100000; ++n) {
        target = folder / original.parent_path() / fs::path(stem + " (" + std::to_string(n) + ")" + ext);
        if (!fs::exists(fs::symlink_status(target, ec))) return target;
    }
    return {};
}

std::string safeStagingName(const std::string& taskId) {
    // The id becomes one plain path component: "a/b.1" gives ".ai-staging-a_b_1". At most 64
    // characters of it are used.
    std::string out;
    for (const char c : taskId)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return ".ai-staging-" + out.substr(0, 64);
}

}  // namespace

AIResultInstall installAIResult(const std::string& base64Payload, const std::string& folder, const std::string& taskId) {
    AIResultInstall result;
    const std::optional<std::string> archive = kit::base64Decode(base64Payload);
    if (!archive || archive->empty()) {
        result.error = "the reply holds no readable presets (not base64)";
        return result;
    }
    if (archive->size() < 2 || static_cast<unsigned char>((*archive)[0]) != 0x1f ||
        static_cast<unsigned char>((*archive)[1]) != 0x8b) {
        result.error = "the reply's presets are not a gzip archive";
        return result;
    }
    const fs::path root = fs::path(folder);
    const fs::path staging = root / safeStagingName(taskId);
    std::error_code ec;
    // Leftovers of an earlier run of this task would otherwise mix with the new files.
    fs::remove_all(staging, ec);
    const kit::ArchiveExtractResult extracted =
        kit::extractTarToFolder(*archive, staging.string(), kAIResultMaxBytes, kAIResultMaxEntries);
    if (!extracted.ok) {
        fs::remove_all(staging, ec);
        result.error = extracted.error.empty() ? "the archive could not be unpacked" : extracted.error;
        return result;
    }
    for (const std::string& name : extracted.written) {
        const fs::path target = freeName(root, name);
        if (target.empty()) continue;
        fs::create_directories(target.parent_path(), ec);
        // Staging lies inside root, so this is normally a rename within one file system and copies
        // no data.
        fs::rename(staging / fs::path(name), target, ec);
        if (ec) {
            result.error = "cannot move " + name + " into the folder: " + ec.message();
            break;
        }
        result.files.push_back(fs::relative(target, root, ec).string());
    }
    fs::remove_all(staging, ec);
    result.ok = result.error.empty();
    return result;
}

// Owned jointly by the job object and the worker's closures, so the job may be destroyed while the
// worker still runs.
struct AIResultInstallJob::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    bool finished = false;
    AIResultInstall result;
};

AIResultInstallJob::AIResultInstallJob(std::string taskId, std::string folder, std::string payload)
    : taskId_(std::move(taskId)), folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
    std::shared_ptr<Shared> shared = shared_;
    auto job = [shared, id = taskId_, dir = folder_, data = std::move(payload)] {
        AIResultInstall r = installAIResult(data, dir, id);
        {
            // The unpacking is done before the lock is taken, so isFinished never waits for it.
            // result is set before finished, under the same lock.
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = std::move(r);
            shared->finished = true;
        }
        shared->done.notify_all();
    };
    auto dropped = [shared] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result.error = "the program is shutting down";
            shared->finished = true;
        }
        shared->done.notify_all();
    };
    // A pool that refuses the job gets no closure to run, so dropped is called here; without it
    // wait would never return.
    if (!kit::ThreadPool::shared()->post(job, dropped)) dropped();
}

AIResultInstallJob::~AIResultInstallJob() = default;

bool AIResultInstallJob::isFinished() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->finished;
}

void AIResultInstallJob::wait() const {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The predicate covers a worker that finished before this call, as well as spurious wake-ups.
    shared_->done.wait(lock, [this] { return shared_->finished; });
}

// Reads without the lock: once finished is seen true, the worker writes result no more.
const AIResultInstall& AIResultInstallJob::result() const { return shared_->result; }
