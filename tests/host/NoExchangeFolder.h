#pragma once
// A folder on a file system that cannot exchange two names (renameat2 with RENAME_EXCHANGE fails with
// EINVAL), as FUSE and network file systems: a real FUSE mount (bindfs over a folder of the test's own)
// where the test can make one (root, in the test program's private mount namespace, bindfs installed),
// else a plain folder and a library to preload into the program that stands in for such a file system.
#include <spawn.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestProcess.h"

extern char** environ;

namespace hosttest {

class NoExchangeFolder {
public:
    // `folder` is where the files are seen; with a mount, they are kept in `backing`.
    NoExchangeFolder(const std::filesystem::path& folder, const std::filesystem::path& backing) : folder_(folder), backing_(backing) {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(backing);
        if (!zelvo::test::inPrivateMountNamespace()) {
            why_ = "no private mount namespace here (root only)";
            return;
        }
        std::string program = "bindfs", from = backing.string(), to = folder.string();
        char* argv[] = {program.data(), from.data(), to.data(), nullptr};
        pid_t pid = -1;
        int status = 0;
        if (::posix_spawnp(&pid, "bindfs", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why_ = "bindfs did not mount";
            return;
        }
        struct statfs info{};
        constexpr long kFuseMagic = 0x65735546;
        mounted_ = ::statfs(folder.c_str(), &info) == 0 && info.f_type == kFuseMagic;
        if (!mounted_) why_ = "bindfs made no FUSE mount";
    }
    ~NoExchangeFolder() {
        if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    NoExchangeFolder(const NoExchangeFolder&) = delete;
    NoExchangeFolder& operator=(const NoExchangeFolder&) = delete;

    bool mounted() const { return mounted_; }
    // Why there is no mount; empty with one.
    const std::string& why() const { return why_; }
    // Where the files really are: the mount's source, else the folder itself.
    std::filesystem::path backing() const { return mounted_ ? backing_ : folder_; }
    // The library the program is to preload where there is no mount; empty with one.
    std::string preload() const { return mounted_ ? std::string() : std::string(ZELVO_NO_RENAME_FLAGS_LIBRARY); }
    // What the rows say of it.
    std::string what() const { return mounted_ ? "a FUSE mount" : "renameat2 without flags (preloaded; " + why_ + ")"; }

private:
    std::filesystem::path folder_, backing_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace hosttest
