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
    if (text.rfind(workspaceKeyPrefix, 0) == 0 || text.rfind(factoryKeyPrefix, 0) == 0) {
        ok = true;
        return WorkspacePath(text.substr(3), text.rfind(factoryKeyPrefix, 0) == 0);
    }
    return WorkspacePath();
}
