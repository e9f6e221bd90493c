/*
 * Tests the encrypted cache file of the AI configuration: what a read gives back, how the file's
 * age becomes an expiry time, and what happens to content that does not decrypt. Each test opens a
 * UserDataScope before it builds its Config, so the cache path is worked out while that scope is
 * in force.
 */
#include "core/Config.h"
#include "core/DataFolders.h"
#include "online/AIConfigCache.h"
#include "online/OnlineSettings.h"
#include "platform/kit/Aes256Cbc.h"
#include "platform/kit/Files.h"
#include "platform/kit/LocalTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void setAge(const std::string& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

}  // namespace

TEST(AIConfigCache, MissingFileIsExpiredAndReadsEmpty) {
    zelvo::test::UserDataScope scope;
    Config config;
    EXPECT_TRUE(fs::is_directory(fs::path(config.cacheFilePath).parent_path()));
    EXPECT_EQ(readEncryptedAIConfigCache(config), "{}");
    // A missing file gives an expiry one day (86400 s) in the past instead of an error, so a plain
    // comparison with the current time treats it as expired. The 5 second tolerance covers the
    // clock moving on between the two calls.
    const int64_t expiry = aiConfigCacheExpiry(config);
    EXPECT_NEAR(static_cast<double>(expiry), static_cast<double>(kit::nowLocalUnixSeconds() - 86400), 5.0);
}

TEST(AIConfigCache, RoundTripIsEncryptedOnDisk) {
    zelvo::test::UserDataScope scope;
    Config config;
    const std::string text = R"({"ai":{"TS-AI 1.0":{"models":{}}},"note":"ünïcode"})";
    ASSERT_TRUE(writeEncryptedAIConfigCache(config, text));
    const std::string onDisk = kit::readWholeFile(config.cacheFilePath).value_or("");
    EXPECT_EQ(onDisk.find("TS-AI"), std::string::npos);
    EXPECT_EQ(onDisk.find('\n'), std::string::npos);
    EXPECT_EQ(readEncryptedAIConfigCache(config), text);
    EXPECT_EQ(fs::path(config.cacheFilePath).filename(), "4F1A9C3E07B5D2861EC4A0B79F3D5E28.dat");
}

TEST(AIConfigCache, ValidForTwoDays) {
    zelvo::test::UserDataScope scope;
    Config config;
    ASSERT_TRUE(writeEncryptedAIConfigCache(config, "{}"));
    // The expiry follows the file's modification time: at 47 hours about one of the 48 hours is
    // left, at 49 it passed an hour ago.
    setAge(config.cacheFilePath, std::chrono::hours(47));
    EXPECT_GT(aiConfigCacheExpiry(config), kit::nowLocalUnixSeconds());
    setAge(config.cacheFilePath, std::chrono::hours(49));
    EXPECT_LT(aiConfigCacheExpiry(config), kit::nowLocalUnixSeconds());
}

TEST(AIConfigCache, AnotherMachinesOrADamagedFileIsDeleted) {
    zelvo::test::UserDataScope scope;
    Config config;
    const std::string foreign =
        *kit::aes256CbcEncryptToBase64(R"({"ai":{}})", std::string(64, 'A'), onlineSettings().aiCacheIvHex);
    // Ciphertext made with another key, text that is not base64, and ciphertext cut by 8 base64
    // characters, which leaves a length that is no multiple of the 16-byte AES block.
    const std::string damaged[] = {foreign, "not base64 at all!", foreign.substr(0, foreign.size() - 8)};
    for (const std::string& content : damaged) {
        // Written anew in each round, because the failed read of the round before has deleted the
        // file.
        ASSERT_TRUE(kit::writeFileAtomic(config.cacheFilePath, content));
        EXPECT_EQ(readEncryptedAIConfigCache(config), "{}");
        EXPECT_FALSE(fs::exists(config.cacheFilePath));
    }
}
