/*
 * Runs a folder walk for a visitor and reports the outcome through either finish or fail.
 */
#include "storage/DirectoryWalk.h"

#include "platform/kit/FolderTree.h"

#include <filesystem>
#include <system_error>

bool walkDirectoryTree(const std::string& root, FileItemOp& visitor) {
    // Keeps is_directory from throwing; an error reads as "not a folder" and ends in finish.
    std::error_code ec;
    if (root.empty() || !std::filesystem::is_directory(root, ec)) {
        visitor.finish();
        return true;
    }
    const bool completed = kit::walkFolder(root, [&](const kit::FolderEntry& entry) {
        visitor.process(entry.relativePath, entry.isFolder);
        return true;
    });
    if (!completed) {
        visitor.fail();
        return false;
    }
    visitor.finish();
    return true;
}
