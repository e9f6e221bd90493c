// Mounts a window test makes to block writes (a file or folder bound over itself read-only, a full disk)
// or to put a folder on a FUSE file system.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/TestProcess.h"

extern char** environ;

namespace zelvo::test {

// A test's mounts: made through these calls alone, undone (last first) by undo() or when they go, and only
// ever in the test program's private mount namespace, so that a test killed before undo() leaves nothing in
// the machine's mount table. As root, or as an ordinary user in the run's user namespace where the kernel
// allows one (support/TestProcess.h); elsewhere the calls say why they cannot.
class Mounts {
public:
    ~Mounts() { undo(); }
    // The file or folder bound over itself and remounted read-only: the kernel refuses every write to it
    // (a rename over a bound file too). Empty, or why not.
    std::string readOnly(const std::filesystem::path& path) {
        if (std::string why = whyNoPrivateMounts(); !why.empty()) return why;
        // The remount keeps the flags of the mount the path lies on: in a user namespace those it came
        // with from the machine's (nosuid, nodev, noexec on a desktop's /tmp) are locked, and a remount
        // that would clear one is refused.
        struct statvfs on {};
        if (::statvfs(path.c_str(), &on) != 0) return std::string("cannot look at ") + path.string() + ": " + std::strerror(errno);
        unsigned long kept = 0;
        for (const auto& [statFlag, mountFlag] : {std::pair<unsigned long, unsigned long>{ST_NOSUID, MS_NOSUID},
                                                  {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC}, {ST_NOATIME, MS_NOATIME},
                                                  {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}})
            if (on.f_flag & statFlag) kept |= mountFlag;
        MountPrivilege privilege;
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("no bind mount here: ") + std::strerror(errno);
        points_.push_back(path);
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) != 0)
            return std::string("no read-only remount here: ") + std::strerror(errno);
        return std::string();
    }
    // The folder bound over itself: the same file system, yet no rename crosses into or out of it (EXDEV),
    // as with a library folder a user bound into the home. Empty, or why not.
    std::string bind(const std::filesystem::path& path) { return bind(path, path); }
    // The folder source shown at point too, on source's file system (a library folder a user keeps on
    // another disk and bound into the workspace). Empty, or why not.
    std::string bind(const std::filesystem::path& source, const std::filesystem::path& point) {
        if (std::string why = whyNoPrivateMounts(); !why.empty()) return why;
        MountPrivilege privilege;
        if (::mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("no bind mount here: ") + std::strerror(errno);
        points_.push_back(point);
        return std::string();
    }
    // A small tmpfs over the folder, holding copies of what the folder held, then filled to its last
    // byte: a full disk for every new file and every rewrite in it. aside: a folder of the test's own.
    std::string fullDisk(const std::filesystem::path& folder, const std::filesystem::path& aside) {
        if (std::string why = whyNoPrivateMounts(); !why.empty()) return why;
        std::error_code ec;
        std::filesystem::remove_all(aside, ec);
        std::filesystem::copy(folder, aside, std::filesystem::copy_options::recursive, ec);
        if (ec) return "cannot copy the folder aside: " + ec.message();
        if (std::string why = tmpfs(folder, "size=1m"); !why.empty()) return why;
        std::filesystem::copy(aside, folder, std::filesystem::copy_options::recursive, ec);
        if (ec) return "cannot copy the folder back: " + ec.message();
        const int fd = ::open((folder / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return std::string("no filler: ") + std::strerror(errno);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        for (char c = 'x'; ::write(fd, &c, 1) > 0;) {
        }
        ::close(fd);
        return std::string();
    }
    // A tmpfs of its own over the folder (made if missing): a second file system, as another disk is.
    // options: the mount's data ("size=1m"). Empty, or why not.
    std::string tmpfs(const std::filesystem::path& folder, const char* options = "size=16m") {
        if (std::string why = whyNoPrivateMounts(); !why.empty()) return why;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (MountPrivilege privilege; ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
            return std::string("no tmpfs here: ") + std::strerror(errno);
        points_.push_back(folder);
        return std::string();
    }
    // A disk of its own at the folder (made if missing), as a USB disk mounted in a folder is: an ext4 file
    // system made in the file image (16 MiB) and mounted through a loop device, which the kernel lets go
    // with the mount. Root only: an ordinary user's namespace mounts no disk. Empty, or why not.
    std::string ext4(const std::filesystem::path& point, const std::filesystem::path& image) {
        if (!inPrivateMountNamespace() || ::geteuid() != 0) return "no ext4 disk here (root only)";
        const int made = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (made < 0 || ::ftruncate(made, 16 << 20) != 0) return std::string("no disk image: ") + std::strerror(errno);
        ::close(made);
        std::string quiet = "-q", force = "-F", file = image.string();
        bool formatted = false;
        for (const char* program : {"mkfs.ext4", "/sbin/mkfs.ext4"}) {
            std::string name = program;
            char* argv[] = {name.data(), quiet.data(), force.data(), file.data(), nullptr};
            pid_t pid = -1;
            if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) continue;
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            formatted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        if (!formatted) return "mkfs.ext4 made no file system in " + file;
        std::error_code ec;
        std::filesystem::create_directories(point, ec);
        const int imageFd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (imageFd < 0 || control < 0) {
            const std::string why = std::string("no loop device here: ") + std::strerror(errno);
            if (imageFd >= 0) ::close(imageFd);
            if (control >= 0) ::close(control);
            return why;
        }
        // Another program may take the free device first: the next one is asked for.
        std::string device, why = "no free loop device";
        int loop = -1;
        for (int attempt = 0; attempt < 16 && loop < 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                why = std::string("no free loop device: ") + std::strerror(errno);
                break;
            }
            device = "/dev/loop" + std::to_string(number);
            loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
            loop_config config{};
            config.fd = static_cast<__u32>(imageFd);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;  // let go once nothing holds it: the mount gone
            if (loop >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0) break;
            why = "cannot set up " + device + ": " + std::strerror(errno);
            if (loop >= 0) ::close(loop);
            loop = -1;
        }
        ::close(control);
        ::close(imageFd);
        if (loop < 0) return why;
        const bool mounted = ::mount(device.c_str(), point.c_str(), "ext4", 0, nullptr) == 0;
        why = std::string("no ext4 mount here: ") + std::strerror(errno);
        ::close(loop);
        if (!mounted) return why;
        points_.push_back(point);
        return std::string();
    }
    // The folder source shown at point through a FUSE file system (bindfs), as a network share or a synced
    // folder is: renameat2 takes no flags there. Empty, or why not.
    std::string fuse(const std::filesystem::path& source, const std::filesystem::path& point) {
        // An ordinary user's namespace lets this process mount, not the programs it starts (fusermount's
        // setuid bit counts for nothing there).
        if (!inPrivateMountNamespace() || ::geteuid() != 0) return "no FUSE mount here (root only)";
        std::error_code ec;
        std::filesystem::create_directories(point, ec);
        struct stat before {};
        if (::stat(point.c_str(), &before) != 0) return std::string("no mount point: ") + std::strerror(errno);
        // Over a folder that holds files, as a share mounted over a user's folder.
        std::string program = "bindfs", option = "-o", nonEmpty = "nonempty", from = source.string(), to = point.string();
        char* argv[] = {program.data(), option.data(), nonEmpty.data(), from.data(), to.data(), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, "bindfs", nullptr, nullptr, argv, environ);
        if (spawned != 0) return std::string("no bindfs here: ") + std::strerror(spawned);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "bindfs could not mount " + to;
        points_.push_back(point);
        struct stat after {};
        if (::stat(point.c_str(), &after) != 0 || after.st_dev == before.st_dev) return "bindfs mounted nothing at " + to;
        return std::string();
    }
    // The file made immutable (chattr +i): no write, no rename over it, no removal, for root too. Root only
    // (the flag takes a capability the run's user namespace does not give), on a file system that keeps the
    // flag. Undone with the mounts. Empty, or why not.
    std::string immutable(const std::filesystem::path& file) {
        if (::geteuid() != 0) return "no immutable files here (root only)";
        std::string why;
        if (!setImmutable(file, true, why)) return why;
        immutable_.push_back(file);
        return std::string();
    }
    void undo() {
        std::string ignored;
        for (const std::filesystem::path& file : immutable_) setImmutable(file, false, ignored);
        immutable_.clear();
        MountPrivilege privilege;
        for (auto it = points_.rbegin(); it != points_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        points_.clear();
    }

private:
    static bool setImmutable(const std::filesystem::path& file, bool on, std::string& why) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            why = "cannot open " + file.string() + ": " + std::strerror(errno);
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done) why = std::string("no immutable files here: ") + std::strerror(errno);
        ::close(fd);
        return done;
    }

    std::vector<std::filesystem::path> points_;
    std::vector<std::filesystem::path> immutable_;
};

}  // namespace zelvo::test
