#include "storage/WorkspacePath.h"

#include "core/Config.h"
#include "core/ProgramConstants.h"
#include "platform/kit/Aes256Cbc.h"
#include "storage/Bank.h"
#include "storage/StorageText.h"

namespace {
// Not a secret: the token only keeps folder paths from being read or edited casually in the shared
// database. Changing either value makes every stored token unreadable.
constexpr const char* kTokenKey = "5f0c7a2e91d84b3fa6e0c1d9b27485e3f4a9c06d1e2b3a7c8d9e0f1a2b3c4d5e";
constexpr const char* kTokenIvHex = "229230E8D3287D3B1C670B35EF995BA9";
// A token comes from the shared database, which any program can write: its path must name a folder
// inside its library. Leading '/' are dropped by the constructor as always; a path that climbs out
// ("..") or names another root ('\\' first, a drive letter) is no folder of the library.
bool staysInsideLibrary(std::string path) {
    path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
    if (path.find('\0') != std::string::npos) return false;
    if (!path.empty() && path.front() == '\\') return false;
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return false;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", begin);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        if (path.compare(begin, stop - begin, "..") == 0) return false;
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return true;
}

}  // namespace

std::string workspaceTokenKey() { return kTokenKey; }

std::string workspaceTokenIvHex() { return kTokenIvHex; }

std::string WorkspacePath::getAbsolutePath(const Config& config) const {
    const std::string root = factory_ ? factoryPresetsDir() : config.workspaceDir;
    return normalizeSlashes(root + "/" + relativePath_);
}

std::string WorkspacePath::toToken() const {
    return kit::aes256CbcEncryptToBase64(getKey(), workspaceTokenKey(), workspaceTokenIvHex()).value_or(std::string());
}

WorkspacePath WorkspacePath::fromToken(const std::string& token, bool& ok) {
    ok = false;
    const auto plain = kit::aes256CbcDecryptFromBase64(token, workspaceTokenKey(), workspaceTokenIvHex());
    if (!plain) return WorkspacePath();
    const std::string text = *plain;
    if ((text.rfind(workspaceKeyPrefix, 0) == 0 || text.rfind(factoryKeyPrefix, 0) == 0) && staysInsideLibrary(text.substr(3))) {
        ok = true;
        return WorkspacePath(text.substr(3), text.rfind(factoryKeyPrefix, 0) == 0);
    }
    return WorkspacePath();
}
