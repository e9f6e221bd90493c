/*
 * Keeps one encrypted text in the file that config.cacheFilePath names, and derives its expiry
 * from the file's modification time. Writer and reader use the same machine key and the same IV
 * from onlineSettings(), so changing either on one side alone makes the files unreadable.
 */
#include "online/AIConfigCache.h"

#include "core/Config.h"
#include "core/DataFolders.h"
#include "online/OnlineSettings.h"
#include "platform/kit/Aes256Cbc.h"
#include "platform/kit/FileTimes.h"
#include "platform/kit/Files.h"
#include "platform/kit/LocalTime.h"

#include <cstdio>

namespace {
constexpr int64_t kDaySeconds = 86400;
constexpr int64_t kValidSeconds = 2 * kDaySeconds;
}  // namespace

std::string readEncryptedAIConfigCache(Config& config) {
    const std::string path = config.cacheFilePath;
    const auto file = path.empty() ? std::nullopt : kit::readWholeFile(path);
    if (!file || file->empty()) return "{}";
    std::string cipher = *file;
    while (!cipher.empty() && (cipher.back() == '\n' || cipher.back() == '\r')) cipher.pop_back();
    const auto plain = kit::aes256CbcDecryptFromBase64(cipher, getMachineKey(), onlineSettings().aiCacheIvHex);
    if (!plain) {
        // A file that fails to decrypt would fail again at the next read; once it is removed,
        // aiConfigCacheExpiry reports a time already past.
        std::remove(path.c_str());
        return "{}";
    }
    return *plain;
}

bool writeEncryptedAIConfigCache(Config& config, const std::string& text) {
    const std::string path = config.cacheFilePath;
    if (path.empty()) return false;
    const auto cipher = kit::aes256CbcEncryptToBase64(text, getMachineKey(), onlineSettings().aiCacheIvHex);
    return cipher && kit::writeFileAtomic(path, *cipher);
}

int64_t aiConfigCacheExpiry(Config& config) {
    const int64_t modified = config.cacheFilePath.empty() ? -1 : kit::lastModifiedSeconds(config.cacheFilePath);
    // Both results are local-time seconds: without a file now - 86400, otherwise the modification
    // time + 172800.
    if (modified < 0) return kit::nowLocalUnixSeconds() - kDaySeconds;
    return kit::toLocalUnixSeconds(modified) + kValidSeconds;
}
