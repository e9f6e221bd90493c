#pragma once
// A preset folder named independently of where the libraries lie on disk: the library it belongs to
// (factory or the user's workspace) and the folder's '/'-separated path inside it.
//
// The value part lives here because AI requests and several events carry it by value. The operations
// that need the preset storage (absolute path from the configuration and the factory folder, the
// encrypted token form) belong with the storage code.
#include <string>

class WorkspacePath {
public:
    WorkspacePath() = default;
    // Every leading '/' of the path is removed (a leading '\' is kept).
    WorkspacePath(std::string relativePath, bool factory);

    std::string getRelativePath() const { return relativePath_; }
    bool isFactory() const { return factory_; }
    // ":f:" or ":w:" followed by the relative path; the browser's identity of a folder.
    std::string getKey() const;

    bool operator==(const WorkspacePath& other) const = default;

private:
    bool factory_ = false;
    std::string relativePath_;
};
