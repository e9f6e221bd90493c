#include "browser/BrowserWorkspace.h"

#include "storage/MetadataStorage.h"
#include "storage/StorageText.h"

// The AI task table, the single-file indexer and the token form arrive with the storage's next
// additions (MetadataStorage::addAiTask ... getForeignAiTaskCount, createNewFileIndexer,
// WorkspacePath::toToken/fromToken). Until then the task operations report "not available", which the
// model treats like any storage failure (a job stays polled), and single files are indexed through a
// forced reindex of their folder.
// TODO(storage merge): forward to MetadataStorage's AI task operations and NewFileIndexer.

bool MetadataStorageBrowserWorkspace::addAiTask(const AiTask&) { return false; }

bool MetadataStorageBrowserWorkspace::getAiTasks(std::vector<AiTask>& out) {
    out.clear();
    return false;
}

bool MetadataStorageBrowserWorkspace::getAiTask(const std::string&, bool& found) {
    found = false;
    return false;
}

bool MetadataStorageBrowserWorkspace::deleteAiTask(const std::string&) { return false; }

bool MetadataStorageBrowserWorkspace::getForeignAiTaskCount(const std::string&, bool& foreign) {
    foreign = false;
    return false;
}

std::string MetadataStorageBrowserWorkspace::toToken(const WorkspacePath& path) { return path.getKey(); }

WorkspacePath MetadataStorageBrowserWorkspace::fromToken(const std::string& token, bool& ok) {
    ok = token.size() >= 3 && (token.compare(0, 3, ":w:") == 0 || token.compare(0, 3, ":f:") == 0);
    if (!ok) return WorkspacePath();
    return WorkspacePath(token.substr(3), token[1] == 'f');
}

int32_t MetadataStorageBrowserWorkspace::indexNewFile(const std::string& root, const std::string& relativePath,
                                                       bool isFolder) {
    if (!storage_) return -1;
    const std::string path = normalizeSlashes(relativePath);
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (storage_->reindex(true, true, isFolder ? path : folder).isError()) return -1;
    if (isFolder) return -1;
    PresetRecord location;
    location.folderPath = folder;
    location.isFactory = false;
    location.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = location.fileName.find_last_of('.');
    location.name = dot == std::string::npos ? location.fileName : location.fileName.substr(0, dot);
    location.type = 0;
    location.bankIndex = -1;
    int32_t id = -1;
    if (storage_->getPresetIdByLocation(location, id).isError()) return -1;
    return id;
}

void MetadataStorageBrowserWorkspace::recountFolders(const std::string&, bool) {
    // The reindex that indexes new files recounts as it goes; nothing else changes counts yet.
}

void MetadataStorageBrowserWorkspace::reindexFolder(const std::string&, const std::string& subPath) {
    if (storage_) storage_->reindex(true, true, subPath);
}
