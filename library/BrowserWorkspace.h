#pragma once
// What the browser needs of the workspace database besides the queries MetadataStorage already offers:
// the AI task table, indexing of single new files, recounting and a forced folder reindex, each
// answering with a plain success flag. MetadataStorageBrowserWorkspace forwards to the instance's
// MetadataStorage; tests derive from it to watch or break single operations.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/AiTaskRow.h"
#include "storage/StorageResult.h"

class MetadataStorage;

class BrowserWorkspace {
public:
    // One stored AI generation job: task uuid, WorkspacePath token of the target folder, instance.
    using AiTask = AiTaskRow;

    virtual ~BrowserWorkspace() = default;

    // [GUI thread] Each answers false when the database could not be asked.
    virtual bool addAiTask(const AiTask& task) = 0;
    virtual bool getAiTasks(std::vector<AiTask>& out) = 0;
    virtual bool getAiTask(const std::string& taskUuid, bool& found) = 0;
    virtual bool deleteAiTask(const std::string& taskUuid) = 0;
    // foreign = some stored task belongs to another instance than plugUuid.
    virtual bool getForeignAiTaskCount(const std::string& plugUuid, bool& foreign) = 0;

    // [GUI thread] Indexes one new file or folder below root (path relative to root) on an indexer of
    // its own; the new preset's (or folder's) id, -1 when nothing was indexed. failure (when given): the
    // index's refusal (locked, read-only), code 0 when it refused nothing.
    virtual int32_t indexNewFile(const std::string& root, const std::string& relativePath, bool isFolder,
                                 StorageResult* failure = nullptr) = 0;
    // [GUI thread] Recounts the per-folder preset and favourite counts (and author and tag counts); the
    // index's refusal (locked, read-only) when the counts were left as they were.
    virtual StorageResult recountFolders(const std::string& root, bool withMetadata) = 0;
    // [GUI thread] Reindexes one sub-folder of the workspace (forced, in its own exclusive transaction);
    // the index's refusal (read-only, locked) when it did not take the folder.
    virtual StorageResult reindexFolder(const std::string& root, const std::string& subPath) = 0;
};

// The instance's database behind the browser.
class MetadataStorageBrowserWorkspace : public BrowserWorkspace {
public:
    explicit MetadataStorageBrowserWorkspace(MetadataStorage* storage) : storage_(storage) {}
    void setStorage(MetadataStorage* storage) { storage_ = storage; }

    bool addAiTask(const AiTask& task) override;
    bool getAiTasks(std::vector<AiTask>& out) override;
    bool getAiTask(const std::string& taskUuid, bool& found) override;
    bool deleteAiTask(const std::string& taskUuid) override;
    bool getForeignAiTaskCount(const std::string& plugUuid, bool& foreign) override;
    int32_t indexNewFile(const std::string& root, const std::string& relativePath, bool isFolder,
                         StorageResult* failure = nullptr) override;
    StorageResult recountFolders(const std::string& root, bool withMetadata) override;
    StorageResult reindexFolder(const std::string& root, const std::string& subPath) override;

private:
    MetadataStorage* storage_;
};
