#include "platform/kit/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kit {

namespace fs = std::filesystem;

std::optional<std::string> readWholeFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

namespace {

bool fail(std::string* errorText, const std::string& what, int error) {
    if (errorText) *errorText = what + ": " + std::strerror(error);
    return false;
}

}  // namespace

unsigned newFileMode() {
    // umask can only be read by setting it; do so once, before other threads are likely to create files.
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return 0644 & ~mask;
}

namespace {

bool writeAll(int fd, const char* p, size_t left, int& error) {
    while (left > 0) {
        const ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// FUSE and network file systems answer the exclusive rename's flag so.
bool lacksExclusiveRename(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Puts the finished temporary at path. Without replace the name must still be free: the kernel checks
// that in the same step as it places the file, so nothing that appeared meanwhile is overwritten.
bool placeFile(const std::string& temp, const std::string& path, bool replace, int& error) {
    if (replace) {
        if (::rename(temp.c_str(), path.c_str()) == 0) return true;
        error = errno;
        return false;
    }
    return moveFileNoReplace(temp, path, error);
}

// A temporary with no name in path's folder (O_TMPFILE): a process killed while it writes leaves
// nothing behind, since the kernel frees a file that no name holds. -1 where the file system has none.
int openUnnamedTemporary(const std::string& folder, mode_t mode) {
    // It is named later through /proc/self/fd, which needs no privilege (a link by the descriptor does).
    static const bool named = ::access("/proc/self/fd", X_OK) == 0;
    if (!named) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd;
    do fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Gives the finished unnamed temporary its name. A free name is taken in one step (a link never replaces
// anything); a replacement goes through a hidden name that exists only between the link and the rename.
bool placeUnnamed(int fd, const std::string& folder, const std::string& path, bool replace, int& error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    error = errno;
    if (!replace || error != EEXIST) return false;
    const std::string base = (fs::path(folder) / ("." + fs::path(path).filename().string() + ".tmp")).string();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = base + std::to_string(static_cast<unsigned>(::getpid())) + "-" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
            if (error == EEXIST) continue;
            return false;
        }
        if (::rename(temp.c_str(), path.c_str()) == 0) return true;
        error = errno;
        ::unlink(temp.c_str());
        return false;
    }
    return false;
}

// Writes a new temporary beside path through fill(fd, error), flushes it and places it; on any failure
// the temporary is removed and the target left as it was.
template <typename Fill>
bool writeThroughTemporary(const std::string& path, bool replace, std::string* errorText, Fill&& fill,
                           std::optional<mode_t> newMode = std::nullopt) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat existing{};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                              : newMode.value_or(mode_t(newFileMode()));

    std::string temp;
    int fd = openUnnamedTemporary(folder.string(), mode);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOTSUP)
            return fail(errorText, "cannot create a temporary file in " + folder.string(), errno);
        temp = (folder / ("." + target.filename().string() + ".tmpXXXXXX")).string();
        fd = ::mkstemp(temp.data());
        if (fd < 0) return fail(errorText, "cannot create a temporary file in " + folder.string(), errno);
    }

    int error = 0;
    bool ok = ::fchmod(fd, mode) == 0;
    if (!ok) error = errno;
    if (ok) ok = fill(fd, error);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (unnamed && ok) ok = placeUnnamed(fd, folder.string(), path, replace, error);
    if (::close(fd) != 0 && ok && !unnamed) {
        ok = false;
        error = errno;
    }
    if (!unnamed && ok) ok = placeFile(temp, path, replace, error);
    if (!ok) {
        if (!unnamed) ::unlink(temp.c_str());
        return fail(errorText, "cannot write " + path, error);
    }
    return true;
}

}  // namespace

bool moveFileNoReplace(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!lacksExclusiveRename(errno)) {
        error = errno;
        return false;
    }
    // A hard link fails the same way on a taken name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool moveFolderNoReplace(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!lacksExclusiveRename(errno)) {
        error = errno;
        return false;
    }
    // The name is claimed by an empty folder of our own (mkdir fails on a taken name), which the rename
    // then replaces: a rename replaces a folder only while it is empty, so whatever another program put
    // there meanwhile stays, and the move fails.
    if (::mkdir(to.c_str(), 0700) != 0) {
        error = errno;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    ::rmdir(to.c_str());  // only while it is still empty
    return false;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* errorText) {
    return writeThroughTemporary(path, true, errorText,
                                 [&](int fd, int& error) { return writeAll(fd, bytes.data(), bytes.size(), error); });
}

bool writeNewFileAtomic(const std::string& path, std::string_view bytes, std::string* errorText) {
    return writeThroughTemporary(path, false, errorText,
                                 [&](int fd, int& error) { return writeAll(fd, bytes.data(), bytes.size(), error); });
}

bool copyFileAtomic(const std::string& source, const std::string& path, std::size_t maxBytes, bool replace,
                    std::string* errorText, bool keepSourceMode) {
    int in;
    do in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (in < 0 && errno == EINTR);
    if (in < 0) return fail(errorText, "cannot read " + source, errno);
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(errorText, "cannot read " + source, EINVAL);
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(in);
        return fail(errorText, source + " is larger than allowed", EFBIG);
    }
    const bool ok = writeThroughTemporary(path, replace, errorText, [&](int fd, int& error) {
        char buffer[65536];
        size_t total = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return false;
            }
            if (n == 0) return true;
            total += static_cast<size_t>(n);
            if (total > maxBytes) {
                error = EFBIG;  // the file grew while it was read
                return false;
            }
            if (!writeAll(fd, buffer, static_cast<size_t>(n), error)) return false;
        }
    }, keepSourceMode ? std::optional<mode_t>(st.st_mode & 0777) : std::nullopt);
    ::close(in);
    return ok;
}

namespace {

int openFolderWith(int atFd, const std::string& path, int flags) {
    int fd;
    do fd = ::openat(atFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int openFolderNoFollow(const std::string& path) { return openFolderWith(AT_FDCWD, path, O_NOFOLLOW); }

int openFolder(const std::string& path) { return openFolderWith(AT_FDCWD, path, 0); }

int openFolderBelow(int folderFd, const std::string& relative, std::string* stoppedAt) {
    int fd = openFolderWith(folderFd, ".", 0);
    for (std::size_t at = 0; fd >= 0 && at <= relative.size();) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        const int next = part == ".." ? -1 : openFolderWith(fd, part, O_NOFOLLOW);
        const int failure = part == ".." ? EINVAL : errno;
        ::close(fd);
        fd = next;
        if (fd < 0 && stoppedAt) *stoppedAt = relative.substr(0, end);
        errno = failure;
    }
    return fd;
}

int lockWhole(int fd, int how) {
    int r;
    do r = ::flock(fd, how);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool ensureFolder(const std::string& path, std::string* errorText) {
    if (path.empty()) return false;
    std::error_code made, looked;
    fs::create_directories(path, made);
    if (fs::is_directory(path, looked)) return true;
    return fail(errorText, "cannot make the folder " + path, made ? made.value() : looked ? looked.value() : ENOTDIR);
}

}  // namespace kit
