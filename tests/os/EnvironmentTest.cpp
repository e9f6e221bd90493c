/*
 * Checks where the os functions place a user's data and cache folders, and what they answer for
 * the machine id, the user name and a module's path. The folder tests change the process's real
 * environment through EnvScope, whose destructor puts the former values back even when an
 * assertion ends the test early. They ask again after each change, so the functions must read the
 * environment anew and not keep a first answer.
 */
#include "platform/os/Environment.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class EnvScope {
public:
    void set(const char* name, const char* value) {
        remember(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvScope() {
        // Newest first, so a name changed twice ends at its oldest value: LOCALAPPDATA, set and
        // then cleared, returns to the set path and after that to its value from before the test.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    void remember(const char* name) {
        const char* v = std::getenv(name);
        // The text is copied because a later setenv may invalidate getenv's pointer; nullopt keeps
        // "was unset" apart from "was empty".
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Environment, FoldersFollowAppDataAndLocalAppData) {
    EnvScope env;
    env.set("APPDATA", "/tmp/zelvo-a/Roaming");
    env.set("LOCALAPPDATA", "/tmp/zelvo-a/Local/");
    EXPECT_EQ(os::userDataRoot(), "/tmp/zelvo-a/Roaming");
    EXPECT_EQ(os::userCacheRoot(), "/tmp/zelvo-a/Local");
    env.set("LOCALAPPDATA", nullptr);
    EXPECT_EQ(os::userCacheRoot(), "/tmp/zelvo-a/Roaming") << "the cache falls back to APPDATA";
}

TEST(Environment, FoldersFallBackToXdgAndHome) {
    EnvScope env;
    env.set("APPDATA", nullptr);
    env.set("LOCALAPPDATA", nullptr);
    env.set("HOME", "/home/someone");
    env.set("XDG_DATA_HOME", "/xdg/data");
    env.set("XDG_CACHE_HOME", "/xdg/cache");
    EXPECT_EQ(os::userDataRoot(), "/xdg/data");
    EXPECT_EQ(os::userCacheRoot(), "/xdg/cache");
    // A relative path and an empty value both count as unset, which leaves HOME to decide.
    env.set("XDG_DATA_HOME", "relative/not/allowed");
    env.set("XDG_CACHE_HOME", "");
    EXPECT_EQ(os::userDataRoot(), "/home/someone/.local/share");
    EXPECT_EQ(os::userCacheRoot(), "/home/someone/.cache");
}

TEST(Environment, NeverTheFileSystemRoot) {
    EnvScope env;
    for (const char* root : {"/", "//", ""}) {
        env.set("APPDATA", root);
        env.set("LOCALAPPDATA", root);
        env.set("XDG_DATA_HOME", root);
        env.set("XDG_CACHE_HOME", root);
        env.set("HOME", root);
        const std::string data = os::userDataRoot(), cache = os::userCacheRoot();
        EXPECT_GT(data.size(), 1u) << data;
        EXPECT_NE(data.substr(0, 2), "//");
        EXPECT_NE(data.rfind("/.local/share", 0), 0u) << "must not resolve under '/'";
        EXPECT_NE(cache.rfind("/.cache", 0), 0u);
    }
}

TEST(Environment, MachineIdAndUserName) {
    if (auto id = os::machineId()) {
        EXPECT_FALSE(id->empty());
        EXPECT_EQ(id->find('\n'), std::string::npos);
        EXPECT_EQ(*id, *os::machineId());
    }
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(os::userName(), pw->pw_name);
}

TEST(Environment, ModulePathNamesTheRunningProgram) {
    // The function's address serves to find the module holding it, so this expectation depends on
    // the test binary's name.
    const std::string path = os::modulePathOf(reinterpret_cast<const void*>(&os::userName));
    EXPECT_NE(path.find("test_os"), std::string::npos) << path;
}

}  // namespace
