#pragma once
// Walking and removing folder trees (paths UTF-8). Symbolic links are reported but never followed,
// so a walk cannot loop or leave the tree, and a removal never reaches outside it.
#include <functional>
#include <string>

namespace kit {

struct FolderEntry {
    std::string relativePath;  // '/'-separated, relative to the walked folder
    bool isFolder = false;
};

// [any thread] Visits every entry below root, depth first, entries of one folder in name order;
// a folder is visited before its content. visit returns false to stop the walk. False when root
// is not a readable folder or the walk was stopped; unreadable subfolders are skipped.
bool walkFolder(const std::string& root, const std::function<bool(const FolderEntry&)>& visit);
// [any thread] The same walk, telling unreadable the relative path ("" for root itself) of every
// folder that could not be listed, or not listed to its end: what such a folder holds is unknown,
// which a caller must not take for "empty".
bool walkFolder(const std::string& root, const std::function<bool(const FolderEntry&)>& visit,
                const std::function<void(const std::string&)>& unreadable);

// [any thread] Removes a folder: only when it is empty, or with everything in it. False when it
// does not exist, is not a folder, or could not be removed completely.
bool deleteFolder(const std::string& path, bool withContents);

}  // namespace kit
