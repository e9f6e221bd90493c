#pragma once
// A preset folder named independently of where the libraries lie on disk: the library it belongs to
// (factory or the user's workspace) and the folder's '/'-separated path inside it.
//
// The value part lives here because AI requests and several events carry it by value. The operations
// that need the preset storage (absolute path from the configuration and the factory folder, the
// encrypted token form) are defined with the storage code (storage/WorkspacePath.cpp): a caller of
// them links zelvo_storage.
#include <string>

class Config;

class WorkspacePath {
public:
    WorkspacePath() = default;
    // Every leading '/' of the path is removed (a leading '\' is kept).
    WorkspacePath(std::string relativePath, bool factory);

    std::string getRelativePath() const { return relativePath_; }
    bool isFactory() const { return factory_; }
    // ":f:" or ":w:" followed by the relative path; the browser's identity of a folder.
    std::string getKey() const;

    // [GUI or main thread] The library root (factory presets folder, or the configuration's workspace
    // folder), "/", the relative path; '\' turned into '/' and runs of '/' collapsed.
    std::string getAbsolutePath(const Config& config) const;
    // [any thread] The key text encrypted (AES-256-CBC) and encoded as base64.
    std::string toToken() const;
    // [any thread] The inverse of toToken; ok false (and an empty workspace path) for a token that does not
    // decrypt or does not start with a library prefix.
    static WorkspacePath fromToken(const std::string& token, bool& ok);

    bool operator==(const WorkspacePath& other) const = default;

private:
    bool factory_ = false;
    std::string relativePath_;
};
