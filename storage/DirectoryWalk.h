#pragma once
// A folder walk as a visitor: walkDirectoryTree hands every entry below a folder to a FileItemOp
// and tells it whether the walk completed. The export converters are such visitors.
#include <string>

class FileItemOp {
public:
    virtual ~FileItemOp() = default;
    // [GUI thread] One entry: its path relative to the walked root ('/' separators) and whether it
    // is a folder.
    virtual void process(const std::string& relativePath, bool isDirectory) = 0;
    // [GUI thread] The walk visited every entry.
    virtual void finish() = 0;
    // [GUI thread] The walk broke off.
    virtual void fail() = 0;
};

// [GUI thread] Visits every entry below root, files and folders alike, folders before their
// content, the entries of one folder in name order; symbolic links are visited as entries but
// never followed, so the walk stays inside root. A root that cannot be walked at all counts as
// an empty walk (finish, true); a walk that breaks off calls fail and answers false.
bool walkDirectoryTree(const std::string& root, FileItemOp& visitor);
