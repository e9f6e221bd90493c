/*
 * Checks that the data, workspace and cache folders follow the environment, and that the machine
 * key and user name have the expected form.
 */
#include "core/DataFolders.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

TEST(DataFolders, FollowAppDataAndLocalAppData) {
    zelvo::test::UserDataScope scope;
    const std::string appData = scope.appData().string(), local = scope.localAppData().string();
    EXPECT_EQ(getAppDataFolder(), appData + "/TovlinDarir/");
    EXPECT_EQ(getDefaultWorkspaceFolder(), appData + "/TovlinDarir/Banks/");
    EXPECT_EQ(getCacheFolder(), local + "/Caches/TovlinDarir/Zelvo/");
    // Without this variable the cache falls back to the application data folder, keeping the same
    // path below it.
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(getCacheFolder(), appData + "/Caches/TovlinDarir/Zelvo/");
}

TEST(DataFolders, MachineKeyIsStableAnd64UpperHexDigits) {
    const std::string key = getMachineKey();
    ASSERT_EQ(key.size(), 64u);
    // The cast is needed because isdigit is undefined for negative char values.
    for (char c : key) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << key;
    EXPECT_EQ(getMachineKey(), key);
}

TEST(DataFolders, UserNameIsTheLoginName) {
    const char* user = getenv("USER");
    const std::string name = getUserName();
    EXPECT_FALSE(name.empty());
    if (user && *user) {
        EXPECT_EQ(name, user);
    }
}

}  // namespace
