#pragma once
// A folder on a file system that cannot exchange two names (renameat2 with RENAME_EXCHANGE fails with
// EINVAL), as FUSE and network file systems: a real FUSE mount (bindfs over a folder of the test's own)
// where the test can make one (root, in the test program's private mount namespace, bindfs installed),
// else a plain folder and a library to preload into the program that stands in for such a file system.
#include <filesystem>
#include <string>

#include "support/TestMounts.h"

namespace hosttest {

class NoExchangeFolder {
public:
    // `folder` is where the files are seen; with a mount, they are kept in `backing`.
    NoExchangeFolder(const std::filesystem::path& folder, const std::filesystem::path& backing) : folder_(folder), backing_(backing) {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(backing);
        why_ = mounts_.fuse(backing, folder);
        mounted_ = why_.empty();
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
    zelvo::test::Mounts mounts_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace hosttest
