#include "library/AIResultInstaller.h"

#include "library/ImportNote.h"

#include "platform/kit/ArchiveTar.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Files.h"
#include "platform/kit/ThreadPool.h"
#include "platform/os/Trash.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <condition_variable>
#include <optional>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// "Name.zvp2" -> "Name (1).zvp2", "Name (2).zvp2", ... until the name is free on disk and not
// already promised to another file of the same job.
fs::path freeName(const fs::path& folder, const std::string& name, const std::set<fs::path>& promised) {
    std::error_code ec;
    const auto taken = [&](const fs::path& p) { return promised.count(p) != 0 || fs::exists(fs::symlink_status(p, ec)); };
    fs::path target = folder / fs::path(name);
    if (!taken(target)) return target;
    const fs::path original = fs::path(name);
    const std::string stem = original.stem().string();
    const std::string ext = original.extension().string();
    for (int n = 1; n < 100000; ++n) {
        target = folder / original.parent_path() / fs::path(stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(target)) return target;
    }
    return {};
}

std::string safeTag(const std::string& taskId) {
    std::string out;
    for (const char c : taskId)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return "ai-" + out.substr(0, 64);
}

}  // namespace

namespace {

constexpr const char* kStagingInfix = "-staging-";
constexpr const char* kImportTag = "import";
constexpr const char* kAITag = "ai-";

// One of the tags this program makes staging folders with: "import", or an installation's safeTag.
bool isOwnTag(const std::string& tag) {
    if (tag == kImportTag) return true;
    if (tag.compare(0, 3, kAITag) != 0 || tag.size() > 3 + 64) return false;
    return std::all_of(tag.begin() + 3, tag.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

// "." + one of this program's tags + "-staging-" and the six letters and digits mkdtemp put there. The
// name alone does not make a folder this program's: a user may name a folder so.
bool isStagingName(const std::string& name) {
    const std::size_t infixSize = std::char_traits<char>::length(kStagingInfix);
    if (name.size() < 1 + infixSize + 6 || name[0] != '.') return false;
    const std::size_t at = name.size() - 6 - infixSize;
    if (name.compare(at, infixSize, kStagingInfix) != 0) return false;
    if (!std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return false;
    return isOwnTag(name.substr(1, at - 1));
}

// The mark this program puts in each staging folder it makes, as a regular file: a folder of that name
// without it (the user's, or one an older build left) is no staging folder of this program's.
bool holdsStagingMark(int folderFd) {
    struct stat st{};
    return ::fstatat(folderFd, kStagingFolderMark, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool lockFolder(int fd, int how) { return kit::lockWhole(fd, how) == 0; }

}  // namespace

StagingFolder::StagingFolder(const std::string& parent, const std::string& tag) {
    // A sweep takes the parent's lock exclusively: between mkdtemp and the new folder's own lock, the
    // shared lock keeps the new folder from being taken for a killed process's.
    // On a file system without flock the folders go unlocked: a sweep there cannot lock them either,
    // and so leaves them.
    // The parent as mkdtemp reaches it, through a link there too (a workspace linked back from another
    // disk), so that the sweep of the same folder takes the same lock.
    const int parentFd = kit::openFolder(parent);
    if (parentFd >= 0) lockFolder(parentFd, LOCK_SH);
    std::string pattern = (fs::path(parent) / ("." + tag + "-staging-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        lock_ = kit::openFolderNoFollow(pattern);
        if (lock_ >= 0) {
            lockFolder(lock_, LOCK_EX | LOCK_NB);  // new: nobody else holds it
            // Marked while it is held: a sweep takes only a folder so marked (or one still empty, which a
            // process killed before this line leaves). Without the mark it is merely never swept.
            int mark;
            do mark = ::openat(lock_, kStagingFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            while (mark < 0 && errno == EINTR);
            if (mark >= 0) ::close(mark);
        }
        // mkdtemp makes it private; moved in whole it becomes a library folder like any other.
        const unsigned fileMode = kit::newFileMode();
        ::chmod(pattern.c_str(), fileMode | ((fileMode & 0444) >> 2));
        path_ = pattern;
    } else {
        failure_ = "cannot make a folder in " + parent + ": " + std::strerror(errno);
    }
    if (parentFd >= 0) ::close(parentFd);  // and with it the shared lock
}

StagingFolder::~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    // The lock goes only once the folder has: a sweep never meets it half removed.
    if (lock_ >= 0) ::close(lock_);
}

bool StagingFolder::moveTo(const std::string& target) {
    if (path_.empty() || !moveStagingFolderTo(path_, target)) return false;
    path_.clear();
    return true;
}

namespace {

// The sweep of the folder that parentFd holds open (and that this closes), listed by its name.
void sweepStagingFolders(const std::string& parent, int parentFd) {
    if (parentFd < 0) return;
    // A folder being made elsewhere just now: the next sweep looks again.
    if (!lockFolder(parentFd, LOCK_EX | LOCK_NB)) {
        ::close(parentFd);
        return;
    }
    std::error_code ec;
    std::vector<fs::path> abandoned, unmarked;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isStagingName(it->path().filename().string())) continue;
        // Through the folder held and locked: what its name holds, never a link of that name.
        const int fd = kit::openFolderBelow(parentFd, it->path().filename().string());
        if (fd < 0) continue;  // not a folder (or a link): not ours
        // Held by a living import or installation, here or in another process, the lock is refused.
        if (lockFolder(fd, LOCK_EX | LOCK_NB)) (holdsStagingMark(fd) ? abandoned : unmarked).push_back(it->path());
        ::close(fd);
    }
    for (const fs::path& folder : abandoned) fs::remove_all(folder, ec);
    // A process killed between mkdtemp and the mark leaves its folder empty; rmdir takes nothing else.
    for (const fs::path& folder : unmarked) ::unlinkat(parentFd, folder.filename().c_str(), AT_REMOVEDIR);
    ::close(parentFd);
}

// A staging folder of this program's, as the sweep tells it: swept whole, so not walked into.
bool isMarkedStagingFolder(const fs::path& folder) {
    if (!isStagingName(folder.filename().string())) return false;
    const int fd = kit::openFolderNoFollow(folder.string());
    if (fd < 0) return false;
    const bool marked = holdsStagingMark(fd);
    ::close(fd);
    return marked;
}

// The folder a sweep starts in, opened: the workspace's root as the user named it (a link there followed: a
// workspace moved to another disk and linked back), a folder below it walked down to from the root without
// following a link. -1 for a folder reached through a link below the root, or not at or below the root:
// what the workspace does not hold is no sweep's to remove.
int openSweptFolder(const std::string& workspaceRoot, const std::string& folder) {
    if (workspaceRoot.empty() || folder.empty()) return -1;
    const fs::path below = fs::path(folder).lexically_normal().lexically_relative(fs::path(workspaceRoot).lexically_normal());
    if (below.empty() || std::find(below.begin(), below.end(), fs::path("..")) != below.end()) return -1;
    const int rootFd = kit::openFolder(workspaceRoot);
    if (rootFd < 0) return -1;
    const int fd = kit::openFolderBelow(rootFd, below.generic_string());
    ::close(rootFd);
    return fd;
}

}  // namespace

void removeAbandonedStagingFolders(const std::string& workspaceRoot, const std::string& folder) {
    sweepStagingFolders(folder, openSweptFolder(workspaceRoot, folder));
}

void removeAbandonedStagingFoldersUnder(const std::string& root) {
    std::error_code ec;
    std::vector<std::string> folders;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
        // A disk's trash (at the top of a disk mounted in the workspace, or of the workspace itself) is the
        // desktop's, as the library's walk has it: what was trashed there is restored as it went.
        if (isMarkedStagingFolder(it->path()) || os::isDiskTrash(it->path().string())) {
            it.disable_recursion_pending();
            continue;
        }
        folders.push_back(it->path().string());
    }
    removeAbandonedStagingFolders(root, root);
    for (const std::string& folder : folders) removeAbandonedStagingFolders(root, folder);
}

bool moveStagingFolderTo(const std::string& staging, const std::string& target) {
    int error = 0;
    if (!kit::moveFolderNoReplace(staging, target, error)) return false;
    // In place the folder is the user's: the mark goes. One left by a kill here makes no folder a
    // staging folder (only its name could), so it is harmless.
    ::unlink((fs::path(target) / kStagingFolderMark).c_str());
    return true;
}

bool moveStagedFilesInto(const std::string& stagingText, const std::string& folder, const std::vector<std::string>& names,
                         std::vector<std::string>& placed, std::string& error) {
    const fs::path root(folder), staging(stagingText);
    std::error_code ec;
    std::set<fs::path> promised;
    std::vector<std::pair<fs::path, fs::path>> plan;  // staging file, target
    for (const std::string& name : names) {
        const fs::path target = freeName(root, name, promised);
        if (target.empty()) {
            error = "no free name for " + name;
            return false;
        }
        promised.insert(target);
        plan.emplace_back(staging / fs::path(name), target);
    }
    std::vector<fs::path> moved, madeFolders;
    for (const auto& [from, target] : plan) {
        for (fs::path p = target.parent_path(); p != root && !p.empty() && !fs::exists(p, ec); p = p.parent_path())
            madeFolders.push_back(p);
        fs::create_directories(target.parent_path(), ec);
        // Never over a file that appeared since the names were chosen.
        if (int failure = 0; !kit::moveFileNoReplace(from.string(), target.string(), failure)) {
            error = "cannot move " + fs::relative(target, root, ec).string() + " into the folder: " +
                    std::error_code(failure, std::generic_category()).message();
            // Take back what was put in place: the folder is as it was.
            for (const fs::path& done : moved) fs::remove(done, ec);
            std::sort(madeFolders.begin(), madeFolders.end(),
                      [](const fs::path& x, const fs::path& y) { return x.string().size() > y.string().size(); });
            for (const fs::path& made : madeFolders) fs::remove(made, ec);  // only when empty
            return false;
        }
        moved.push_back(target);
    }
    placed.clear();
    for (const fs::path& target : moved) placed.push_back(fs::relative(target, root, ec).generic_string());
    return true;
}

AIResultInstall installAIResult(const std::string& base64Payload, const std::string& folder, const std::string& taskId,
                                const std::string& workspaceRoot) {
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
    std::error_code ec;
    fs::create_directories(root, ec);
    removeAbandonedStagingFolders(workspaceRoot, folder);
    StagingFolder stagingFolder(folder, safeTag(taskId));
    if (!stagingFolder.ok()) {
        result.error = "cannot make a staging folder in " + folder;
        return result;
    }
    const fs::path staging(stagingFolder.path());
    const kit::ArchiveExtractResult extracted =
        kit::extractTarToFolder(*archive, staging.string(), kAIResultMaxBytes, kAIResultMaxEntries);
    std::set<std::string> seen;
    for (const std::string& name : extracted.written) {
        if (!seen.insert(name).second) {
            // The second entry replaced the first in staging: which one the service meant is unknown.
            fs::remove_all(staging, ec);
            result.error = "the archive holds " + name + " twice";
            return result;
        }
    }
    if (!extracted.ok) {
        fs::remove_all(staging, ec);
        result.error = extracted.error.empty() ? "the archive could not be unpacked" : extracted.error;
        return result;
    }
    // Noted before they move in: should the process end before the index lists them, the next panel does.
    // The folder whole: a name in use makes a file come in as "name (n)".
    std::shared_ptr<ImportNote> note;
    if (!workspaceRoot.empty()) note = std::make_shared<ImportNote>(workspaceRoot, folder, std::vector<ImportNoteEntry>{}, true);
    std::vector<std::string> placed;
    if (!moveStagedFilesInto(staging.string(), folder, extracted.written, placed, result.error)) {
        fs::remove_all(staging, ec);
        return result;
    }
    if (note && note->ok()) {
        note->placed();
        result.note = std::move(note);
    }
    result.files = std::move(placed);
    fs::remove_all(staging, ec);
    result.ok = true;
    return result;
}

struct AIResultInstallJob::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    bool finished = false;
    AIResultInstall result;
};

AIResultInstallJob::AIResultInstallJob(std::string taskId, std::string folder, std::string payload, std::string workspaceRoot)
    : taskId_(std::move(taskId)), folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
    std::shared_ptr<Shared> shared = shared_;
    auto job = [shared, id = taskId_, dir = folder_, data = std::move(payload), root = std::move(workspaceRoot)] {
        AIResultInstall r = installAIResult(data, dir, id, root);
        {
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
    if (!kit::ThreadPool::shared()->post(job, dropped)) dropped();
}

AIResultInstallJob::~AIResultInstallJob() = default;

bool AIResultInstallJob::isFinished() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->finished;
}

void AIResultInstallJob::wait() const {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->done.wait(lock, [this] { return shared_->finished; });
}

AIResultInstall AIResultInstallJob::takeResult() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return std::move(shared_->result);
}
