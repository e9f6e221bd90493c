#pragma once
// Puts a finished AI generation's presets into their folder. The payload (base64 of a gzip-compressed
// tar archive) is unpacked on a worker thread into a staging folder beside the presets; only when every
// entry was read, is safe and was written do the files move into the target folder, so a damaged or
// hostile reply leaves the folder as it was and the job can be fetched again.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ImportNote;

struct AIResultInstall {
    bool ok = false;
    std::string error;               // why nothing was installed
    std::vector<std::string> files;  // names of the files placed in the folder
    // The workspace's note of the files placed (ImportNote), when a workspace folder was given: the
    // caller removes it once the index lists them; left, the next panel lists them.
    std::shared_ptr<ImportNote> note;
};

// [any thread] The whole job: decode, check, unpack to staging, move into folder, remove the staging
// folder. Never replaces an existing file: a name in use gets " (n)" before its extension. All or
// nothing: an archive naming one file twice is refused, and a move that fails takes back the files this
// job already moved in, so fetching the job again cannot add second copies. With workspaceRoot, the files
// are noted there before they move in (result.note).
AIResultInstall installAIResult(const std::string& base64Payload, const std::string& folder, const std::string& taskId,
                                const std::string& workspaceRoot = std::string());

// Limits of one generation's archive; imported archives and preset files are held to the same.
constexpr std::size_t kAIResultMaxBytes = 64u << 20;
constexpr std::size_t kAIResultMaxEntries = 2048;

// The file this program puts in every staging folder it makes, and nothing else ever does: what tells
// its staging folders from the user's folders of the same look. Taken out when the folder moves into place.
constexpr const char* kStagingFolderMark = ".zelvo-staging";

// A new hidden folder inside parent ("." + tag + "-staging-" and a random part) where an installation or
// import is written before anything of it enters the library; it holds only kStagingFolderMark. It is
// removed with the object unless it was moved into place. While the object lives, its folder is locked
// (flock on the folder itself), so that removeAbandonedStagingFolders in this or another process can tell
// it from one that a killed process left behind. tag: "import", or "ai-" and a task's letters, digits,
// '-' and '_'. [any thread, one at a time]
class StagingFolder {
public:
    StagingFolder(const std::string& parent, const std::string& tag);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    // False when the folder could not be made; failure() then says why ("cannot make a folder in PARENT: CAUSE").
    bool ok() const { return !path_.empty(); }
    const std::string& failure() const { return failure_; }
    // Empty once moved into place.
    const std::string& path() const { return path_; }
    // Moves the whole folder to target, which must not exist yet (moveStagingFolderTo); afterwards the
    // object no longer removes it.
    bool moveTo(const std::string& target);

private:
    std::string path_;
    std::string failure_;
    int lock_ = -1;  // the folder's own descriptor, which holds the lock
};

// [any thread] Removes the staging folders directly inside folder that no living StagingFolder holds:
// those of a process that was killed while it imported or installed. Only a folder with a staging name of
// this program's tags and kStagingFolderMark inside (a regular file) goes whole; one of that name without
// the mark goes only while empty (a process killed before it marked its folder), so a user's folder of the
// same look, or one with the user's files in it, stays. One that is being made is never taken for
// abandoned (the maker holds the parent's shared lock until it holds and has marked the new folder).
// folder is workspaceRoot or a folder below it. The root is taken as named: a link there is followed (a
// workspace moved to another disk and linked back), as mkdtemp follows it to make the folder. Below it no
// link is followed: a folder reached through one (replaced by a link to another disk since it was listed)
// is not the workspace's, and nothing there is removed; nor outside the root.
void removeAbandonedStagingFolders(const std::string& workspaceRoot, const std::string& folder);
// [any thread] The same in root and in every folder below it, but for a disk's trash (os::isDiskTrash).
void removeAbandonedStagingFoldersUnder(const std::string& root);

// [any thread] Moves the named files ('/'-separated, relative) from a complete staging folder into folder,
// all or nothing: a name in use gets " (n)" before its extension, nothing is ever replaced, and when one
// move fails the files moved before it are taken back. placed gets the names used, in order.
bool moveStagedFilesInto(const std::string& staging, const std::string& folder, const std::vector<std::string>& names,
                         std::vector<std::string>& placed, std::string& error);

// [any thread] Moves a complete staging folder to target, which must not exist yet (nothing is ever
// replaced, on a file system without the exclusive rename too), and takes its mark out; false, with the
// staging folder left for the caller to remove, when that fails.
bool moveStagingFolderTo(const std::string& staging, const std::string& target);

// An installation running on the kit's thread pool. [GUI thread] owns it and polls it.
class AIResultInstallJob {
public:
    AIResultInstallJob(std::string taskId, std::string folder, std::string payload, std::string workspaceRoot = std::string());
    ~AIResultInstallJob();
    bool isFinished() const;
    // Waits for the worker (tests and teardown).
    void wait() const;
    // [after isFinished(), once] The outcome, moved out. The worker still holds the state it handed the
    // outcome over in for a moment after it finished: taken out, the outcome and its note are the caller's
    // alone, and a note left on disk is free for the next panel as soon as the caller lets it go.
    AIResultInstall takeResult();
    const std::string& taskId() const { return taskId_; }
    const std::string& folder() const { return folder_; }
    std::string pendingKey;  // the browser's key of the folder, whose waiting animation ends with the job

private:
    struct Shared;
    std::string taskId_;
    std::string folder_;
    std::shared_ptr<Shared> shared_;
};
