#include "core/DataFolders.h"

#include "platform/kit/Sha256.h"
#include "platform/os/Environment.h"

namespace {
// Both fixed for the life of the program: changing either changes every machine key, and with it the
// key material of files encrypted under it.
constexpr const char* kMachineKeySalt = "Zv7#qL2m!Rt9wX4p";                      // 16 printable characters
constexpr const char* kMachineKeyFallback = "6b1f3c9e-2d47-4a85-9e0c-71d2f5a8b364";  // 36, lower-case GUID form
}  // namespace

std::string getAppDataFolder() { return os::userDataRoot() + "/TovlinDarir/"; }

std::string getDefaultWorkspaceFolder() { return getAppDataFolder() + "Banks/"; }

std::string getCacheFolder() { return os::userCacheRoot() + "/Caches/TovlinDarir/Zelvo/"; }

std::string getMachineKey() {
    if (auto id = os::machineId()) return kit::sha256Hex(*id + kMachineKeySalt, true);
    return kit::sha256Hex(kMachineKeyFallback, true);
}

std::string getUserName() { return os::userName(); }
