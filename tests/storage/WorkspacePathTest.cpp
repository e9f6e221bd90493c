// Folder names independent of where the libraries lie: keys, absolute paths and tokens.
#include <gtest/gtest.h>

#include "core/Config.h"
#include "platform/kit/Aes256Cbc.h"
#include "storage/Bank.h"
#include "storage/WorkspacePath.h"
#include "support/TempDir.h"

namespace {

TEST(WorkspacePath, ConstructionAndKeys) {
    EXPECT_EQ(WorkspacePath("//Basses/Soft", false).getRelativePath(), "Basses/Soft");
    EXPECT_EQ(WorkspacePath("\\Basses", false).getRelativePath(), "\\Basses");
    EXPECT_EQ(WorkspacePath("", false).getKey(), ":w:");
    EXPECT_EQ(WorkspacePath("Pads", true).getKey(), ":f:Pads");
}

TEST(WorkspacePath, AbsolutePathFromTheLibraryRoot) {
    zelvo::test::UserDataScope scope;
    Config config;
    config.workspaceDir = "C:\\Users\\me\\Banks\\";
    EXPECT_EQ(WorkspacePath("Leads", false).getAbsolutePath(config), "C:/Users/me/Banks/Leads");
    config.workspaceDir = "/home/me/Banks//";
    EXPECT_EQ(WorkspacePath("Leads\\Soft", false).getAbsolutePath(config), "/home/me/Banks/Leads/Soft");
    const std::string factory = WorkspacePath("Pads", true).getAbsolutePath(config);
    EXPECT_NE(factory.find("Factory Presets/Pads"), std::string::npos) << factory;
}

TEST(WorkspacePath, TokensRoundTripAndForeignTokensAreRefused) {
    const WorkspacePath paths[] = {{"Basses/Soft", false}, {"Pads", true}, {"", false}, {"Ä ö/ü", true}};
    for (const WorkspacePath& path : paths) {
        const std::string token = path.toToken();
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(token.find('\n'), std::string::npos);
        bool ok = false;
        EXPECT_EQ(WorkspacePath::fromToken(token, ok), path);
        EXPECT_TRUE(ok) << path.getKey();
    }

    auto refused = [](const std::string& token) {
        bool ok = true;
        const WorkspacePath p = WorkspacePath::fromToken(token, ok);
        return !ok && p == WorkspacePath();
    };
    // Made with another key (another machine's or program's setting), or carrying no library prefix.
    const std::string otherKey(64, 'a');
    EXPECT_TRUE(refused(kit::aes256CbcEncryptToBase64(":w:Leads", otherKey, workspaceTokenIvHex()).value()));
    EXPECT_TRUE(refused(kit::aes256CbcEncryptToBase64("Leads", workspaceTokenKey(), workspaceTokenIvHex()).value()));
    EXPECT_TRUE(refused(kit::aes256CbcEncryptToBase64(":x:Leads", workspaceTokenKey(), workspaceTokenIvHex()).value()));
    EXPECT_TRUE(refused(""));
    EXPECT_TRUE(refused("not base64 at all!"));
    // The leading '/' rule applies to what a token holds too.
    bool ok = false;
    const auto slashed = kit::aes256CbcEncryptToBase64(":f://Pads", workspaceTokenKey(), workspaceTokenIvHex()).value();
    EXPECT_EQ(WorkspacePath::fromToken(slashed, ok), WorkspacePath("Pads", true));
    EXPECT_TRUE(ok);
}

}  // namespace

namespace {

// Tokens are read from the shared database, which other programs can write: a path that would lead out
// of its library is refused, whatever the library.
TEST(WorkspacePath, TokensLeadingOutOfTheLibraryAreRefused) {
    struct Case {
        std::string key;
        bool accepted;
    };
    const Case cases[] = {
        {":w:..", false},
        {":w:../outside", false},
        {":f:Pads/../../etc", false},
        {":w:Pads\\..\\..\\etc", false},
        {":w:Pads/..", false},
        {":w:\\\\server\\share", false},
        {":w:\\etc", false},
        {":f:C:/Windows", false},
        {":w:/\\etc", false},
        {std::string(":w:Pads\0/x", 10), false},
        // Inside the library: leading '/' are dropped, dots inside names are names.
        {":w:/etc/passwd", true},
        {":w:Pads/..hidden/x..y", true},
        {":f:Pads/./Soft", true},
        {":w:", true},
    };
    for (const Case& c : cases) {
        const auto token = kit::aes256CbcEncryptToBase64(c.key, workspaceTokenKey(), workspaceTokenIvHex()).value();
        bool ok = !c.accepted;
        const WorkspacePath path = WorkspacePath::fromToken(token, ok);
        EXPECT_EQ(ok, c.accepted) << c.key;
        if (!c.accepted) { EXPECT_EQ(path, WorkspacePath()) << c.key; }
    }
}

}  // namespace
