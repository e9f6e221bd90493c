/*
 * Tests the storing of the AI account ID and other secrets, mostly against a backend in memory
 * that the fixture installs for the whole process. Outcomes come back through an error argument
 * that the next call may overwrite, so the tests check it directly after the call it belongs to.
 * The last two tests skip the shared functions and drive the Secret Service backend itself, once
 * with a real service and once with none to reach.
 */
#include "core/DataFolders.h"
#include "online/CredentialStore.h"
#include "online/InMemoryCredentialBackend.h"
#include "online/SecretServiceBackend.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>

#include <cstdlib>

namespace {

// Installing the backend hands over its ownership; the raw pointer stays valid because moving a
// unique_ptr does not move the object. Setting the backend to null in the destructor ends its use,
// so memory must not be used after that.
class CredentialStoreTest : public ::testing::Test {
protected:
    CredentialStoreTest() {
        auto backend = std::make_unique<InMemoryCredentialBackend>();
        memory = backend.get();
        setCredentialBackend(std::move(backend));
    }
    ~CredentialStoreTest() override { setCredentialBackend(nullptr); }
    InMemoryCredentialBackend* memory;
};

}  // namespace

TEST_F(CredentialStoreTest, AccountIdRoundTripAndDeletion) {
    // Starts at an arbitrary value, so that a read which left it untouched would show up in the
    // check below.
    int32_t kind = -5;
    EXPECT_EQ(readStoredAIAccountId(kind), "");
    EXPECT_EQ(kind, CredentialError::NotFound);
    // Saving an empty ID means deleting the stored one; with nothing stored, that reports
    // NotFound.
    saveStoredAIAccountId("", kind);
    EXPECT_EQ(kind, CredentialError::NotFound) << "deleting nothing";

    saveStoredAIAccountId("acct-1234567890", kind);
    EXPECT_EQ(kind, CredentialError::None);
    EXPECT_EQ(readStoredAIAccountId(kind), "acct-1234567890");
    EXPECT_EQ(kind, CredentialError::None);
    saveStoredAIAccountId("acct-2", kind);
    EXPECT_EQ(readStoredAIAccountId(kind), "acct-2");
    // The second save replaced the first under the same name instead of adding an entry.
    EXPECT_EQ(memory->size(), 1u);

    saveStoredAIAccountId("", kind);
    EXPECT_EQ(kind, CredentialError::None);
    EXPECT_EQ(readStoredAIAccountId(kind), "");
    EXPECT_EQ(kind, CredentialError::NotFound);
}

TEST_F(CredentialStoreTest, SecretLengthLimit) {
    CredentialError error;
    // 2560 bytes is the longest secret accepted, and 2561 is refused. The two secrets use
    // different letters, so the last read can tell the old one from a cut-off new one.
    EXPECT_TRUE(storeCredential("nn", "alice", std::string(2560, 'k'), error));
    EXPECT_EQ(error.kind, CredentialError::None);
    EXPECT_EQ(readCredential("nn", "alice", error).size(), 2560u);

    EXPECT_FALSE(storeCredential("nn", "alice", std::string(2561, 'x'), error));
    EXPECT_EQ(error.kind, CredentialError::TooLong);
    EXPECT_EQ(error.message, "Password too long.");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(readCredential("nn", "alice", error), std::string(2560, 'k')) << "nothing was written";
}

TEST_F(CredentialStoreTest, UsersAndServicesAreSeparateCredentials) {
    CredentialError error;
    // The target name is a fixed prefix, the service, a slash and the user, which keeps equal
    // users of different services apart.
    EXPECT_EQ(makeCredentialTargetName("nn", "alice", error), "com.tovlinsound.zelvo.nn/alice");
    storeCredential("nn", "alice", "A", error);
    storeCredential("nn", "bob", "B", error);
    storeCredential("other", "alice", "C", error);
    EXPECT_EQ(readCredential("nn", "alice", error), "A");
    EXPECT_EQ(readCredential("nn", "bob", error), "B");
    EXPECT_EQ(readCredential("other", "alice", error), "C");
    EXPECT_EQ(memory->size(), 3u);

    // An empty user, an empty service, and a byte 0xFF, which cannot occur in valid UTF-8. They
    // fail while the name is being made, with the same message for all three.
    for (const auto& [service, user] : {std::pair<std::string, std::string>{"nn", ""}, {"", "alice"}, {"nn", "bad\xff"}}) {
        EXPECT_FALSE(storeCredential(service, user, "x", error));
        EXPECT_EQ(error.kind, CredentialError::Failure);
        EXPECT_EQ(error.message, "Failed to create credential target name.");
        EXPECT_EQ(error.code, -1);
    }
}

// Up to 10 characters are shown in full. With 11, the first four and the last four stay around
// seven stars, which makes 15 characters: the stars are not a count of the three hidden ones.
TEST(CredentialMask, ShowsOnlyTheEnds) {
    EXPECT_EQ(maskAccountId(""), "");
    EXPECT_EQ(maskAccountId("0123456789"), "0123456789");
    EXPECT_EQ(maskAccountId("0123456789A"), "0123*******789A");
    EXPECT_EQ(maskAccountId("0123456789A").size(), 15u);
}

// The real store, where a session bus with a Secret Service exists; skipped cleanly elsewhere.
// Run with a real daemon by secret_service_test.sh, which sets ZELVO_REQUIRE_SECRET_SERVICE so that a
// missing service fails instead of skipping.
TEST(SecretServiceBackend, RoundTripWhenAServiceIsAvailable) {
    const bool required = std::getenv("ZELVO_REQUIRE_SECRET_SERVICE") != nullptr;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        ASSERT_FALSE(required) << "no session bus";
        GTEST_SKIP() << "no session bus";
    }
    SecretServiceBackend backend;
    CredentialError error;
    // The process id keeps runs at the same time from touching each other's entry, and the name
    // differs from those the program builds for its services.
    const std::string target = "com.tovlinsound.zelvo.test-" + std::to_string(::getpid()) + "/tester";
    // The first store doubles as the probe for a working service: its failure means a skip, or an
    // error when the service is required.
    if (!backend.store(target, "tester", "s3cret", error)) {
        ASSERT_FALSE(required) << "no Secret Service: " << error.message;
        GTEST_SKIP() << "no Secret Service: " << error.message;
    }
    EXPECT_EQ(backend.read(target, "tester", error), "s3cret");
    EXPECT_TRUE(backend.remove(target, "tester", error));
    EXPECT_EQ(backend.read(target, "tester", error), "");
    EXPECT_EQ(error.kind, CredentialError::NotFound);
}

// With no Secret Service to reach, the ID is refused with a reason and never lands in a file instead.
TEST(SecretServiceBackend, NoServiceRefusesAndWritesNoFile) {
    zelvo::test::TempDir home;
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "APPDATA", "LOCALAPPDATA"};
    // These variables name the places where user files commonly go. All of them point into the
    // temporary folder, so a file written there as a fallback would be found by the scan below.
    // The bus address names a socket that does not exist in that folder, so no connection can be
    // made.
    for (const char* name : names) ::setenv(name, home.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(), 1);
    ::unsetenv("DISPLAY");
    SecretServiceBackend backend;
    CredentialError error;
    EXPECT_FALSE(backend.store("com.tovlinsound.zelvo.nn/alice", "alice", "SECRET-ACCOUNT-42", error));
    EXPECT_NE(error.kind, CredentialError::None);
    EXPECT_FALSE(error.message.empty());
    // Reads each regular file at any depth and looks for the ID as plain text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(zelvo::test::readFile(entry.path()).find("SECRET-ACCOUNT-42"), std::string::npos) << entry.path();
    }
}
