/*
 * Normalises a folder's relative path and forms its key from the library prefix.
 */
#include "core/WorkspacePath.h"

#include "core/ProgramConstants.h"

WorkspacePath::WorkspacePath(std::string relativePath, bool factory) : factory_(factory), relativePath_(std::move(relativePath)) {
    const size_t first = relativePath_.find_first_not_of('/');
    // "//Bass" becomes "Bass"; a path of slashes only becomes empty.
    relativePath_.erase(0, first == std::string::npos ? relativePath_.size() : first);
}

std::string WorkspacePath::getKey() const {
    return std::string(factory_ ? factoryKeyPrefix : workspaceKeyPrefix) + relativePath_;
}
