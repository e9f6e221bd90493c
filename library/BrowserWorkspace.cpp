/*
 * Answers the browser's requests for AI tasks and indexing by passing them to the metadata
 * storage, and turns the storage's results into plain booleans, ids or StorageResults. Each method
 * copes with a null storage_. Work on new files goes through an indexer made for that one call,
 * whose failure has to be read before the call ends and the indexer is released.
 */
#include "library/BrowserWorkspace.h"

#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"

namespace {

// An indexer over root for one call, released again when the call ends.
class ScopedIndexer {
public:
    // A null storage gives a null indexer, so callers test the object before using "->".
    ScopedIndexer(MetadataStorage* storage, const std::string& root)
        : indexer_(storage ? storage->createNewFileIndexer(root, false) : nullptr) {}
    ~ScopedIndexer() {
        if (indexer_) indexer_->forget();
    }
    // A copy would call forget() a second time on the same indexer.
    ScopedIndexer(const ScopedIndexer&) = delete;
    ScopedIndexer& operator=(const ScopedIndexer&) = delete;
    NewFileIndexer* operator->() const { return indexer_; }
    explicit operator bool() const { return indexer_ != nullptr; }

private:
    NewFileIndexer* indexer_;
};

}  // namespace

bool MetadataStorageBrowserWorkspace::addAiTask(const AiTask& task) {
    return storage_ && !storage_->addAiTask(task).isError();
}

bool MetadataStorageBrowserWorkspace::getAiTasks(std::vector<AiTask>& out) {
    out.clear();
    return storage_ && !storage_->getAiTasks(out).isError();
}

bool MetadataStorageBrowserWorkspace::getAiTask(const std::string& taskUuid, bool& found) {
    // Reset first, so found is false when there is no storage to ask; the return value tells a
    // failed query from a task that is not there.
    found = false;
    AiTaskRow row;
    return storage_ && !storage_->getAiTask(taskUuid, row, found).isError();
}

bool MetadataStorageBrowserWorkspace::deleteAiTask(const std::string& taskUuid) {
    return storage_ && !storage_->deleteAiTask(taskUuid).isError();
}

bool MetadataStorageBrowserWorkspace::getForeignAiTaskCount(const std::string& plugUuid, bool& foreign) {
    foreign = false;
    return storage_ && !storage_->getForeignAiTaskCount(plugUuid, foreign).isError();
}

int32_t MetadataStorageBrowserWorkspace::indexNewFile(const std::string& root, const std::string& relativePath,
                                                       bool isFolder, StorageResult* failure) {
    ScopedIndexer indexer(storage_, root);
    const int32_t id = indexer ? indexer->indexFile(relativePath, isFolder) : -1;
    // Without an indexer the id is -1 and failure is left as the caller set it, so the id has to
    // be checked too.
    if (failure && indexer) *failure = makeStorageResult(indexer->failure());
    return id;
}

StorageResult MetadataStorageBrowserWorkspace::recountFolders(const std::string& root, bool withMetadata) {
    ScopedIndexer indexer(storage_, root);
    if (!indexer) return StorageResult();
    indexer->finish(withMetadata);
    // The result is built before the destructor runs, while the indexer can still be asked.
    return makeStorageResult(indexer->failure());
}

StorageResult MetadataStorageBrowserWorkspace::reindexFolder(const std::string&, const std::string& subPath) {
    // The root is ignored here: only subPath limits what the storage reindexes.
    return storage_ ? storage_->reindex(true, true, subPath) : StorageResult();
}
