#include "host/OutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "platform/kit/Files.h"

namespace {

// Every signal whose default action ends the program and that a user or a pipeline may send: a reader
// that goes away (SIGPIPE), a quit key (SIGQUIT), a script's SIGUSR1. Each removes the temporaries.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

// The temporaries the signal handler removes: fixed storage, since the handler may only make
// async-signal-safe calls (unlink) and must not walk anything that allocates.
constexpr int kSlots = 8;
char gTempPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gTempUsed[kSlots];

// Changes to the table happen with the signals blocked, so the handler never sees half a path.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

void registerTemp(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    SignalsBlocked blocked;
    for (int i = 0; i < kSlots; ++i)
        if (!gTempUsed[i]) {
            std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
            gTempUsed[i] = 1;
            return;
        }
}

void unregisterTemp(const std::string& path) {
    SignalsBlocked blocked;
    for (int i = 0; i < kSlots; ++i)
        if (gTempUsed[i] && path == gTempPaths[i]) gTempUsed[i] = 0;
}

void removeTempsAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (gTempUsed[i]) ::unlink(gTempPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string describe(const std::string& path, int error) { return path + ": " + std::strerror(error); }

constexpr const char* kWhatIsWritten = "(zelvo-host writes files, character devices and standard output)";

// A pipe that lives in no folder: reached through /dev/stdout, /dev/fd/N or /proc/self/fd/N.
bool isOpenPipe(const std::string& path) {
    struct statfs fs{};
    return ::statfs(path.c_str(), &fs) == 0 && fs.f_type == PIPEFS_MAGIC;
}

bool isNullDevice(const struct stat& info) {
    struct stat null{};
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
}

}  // namespace

void removeTemporariesOnSignals() {
    struct sigaction action{};
    action.sa_handler = removeTempsAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (int s : kCleanupSignals) {
        // A signal the program was started to ignore (nohup, a background job) stays ignored.
        struct sigaction current{};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool isStandardOutput(const std::string& path) {
    struct stat out{}, info{};
    // Output thrown away holds nothing the summary could spoil.
    if (::fstat(STDOUT_FILENO, &out) != 0 || isNullDevice(out)) return false;
    if (path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1") return true;
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == out.st_dev && info.st_ino == out.st_ino;
}

bool sameRegularFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameFile(const std::string& a, const std::string& b) {
    if (sameRegularFile(a, b)) return true;
    struct stat info{};
    if (a.empty() || b.empty() || ::lstat(a.c_str(), &info) == 0 || ::lstat(b.c_str(), &info) == 0) return false;
    // Made absolute first: the resolved part of a name none of whose parts exist would stay relative.
    const auto resolved = [](const std::string& name) -> std::optional<std::filesystem::path> {
        std::error_code e;
        std::filesystem::path p = std::filesystem::absolute(name, e);
        if (!e) p = std::filesystem::weakly_canonical(p, e);
        if (e) return std::nullopt;
        return p;
    };
    const std::optional<std::filesystem::path> pa = resolved(a), pb = resolved(b);
    return pa && pb && *pa == *pb;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    abandon();
    path_ = path;
    if (path.empty()) return *error = "no output file named", false;
    struct stat link{}, target{};
    const bool exists = ::lstat(path.c_str(), &link) == 0;
    if (!exists && errno != ENOENT) return *error = "cannot write " + describe(path, errno), false;
    const bool isLink = exists && S_ISLNK(link.st_mode);
    if (isLink && ::stat(path.c_str(), &target) != 0)
        return *error = "cannot write " + path + ": it is a symbolic link to nothing that exists", false;
    if (exists && !isLink) target = link;

    // A named pipe would hold the program until a reader comes, perhaps at the end of a session
    // whose state it then loses; a pipe the program is given open (standard output, a shell's
    // process substitution) has its reader already.
    if (exists && S_ISFIFO(target.st_mode) && !isOpenPipe(path) && !isStandardOutput(path))
        return *error = "cannot write " + path + ": it is a named pipe " + kWhatIsWritten, false;
    if (exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        // A device or pipe is written in place: replacing it would put a plain file where it was.
        // Opened without waiting: a pipe whose reader has gone would wait for ever for another.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(target.st_mode))
            return *error = "cannot write " + path + ": nothing reads from the pipe", false;
        if (fd_ < 0) return *error = "cannot write " + describe(path, errno), false;
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            const int e = errno;
            abandon();
            return *error = "cannot write " + describe(path, e), false;
        }
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) != -1;
        return true;
    }
    if (exists && !S_ISREG(target.st_mode)) {
        const char* kind = S_ISDIR(target.st_mode) ? "a folder" : S_ISBLK(target.st_mode) ? "a block device" : "not a file";
        return *error = "cannot write " + path + ": it is " + kind + " " + kWhatIsWritten, false;
    }

    // Standard output that the shell pointed at a regular file is the stream the user gave: written
    // through that descriptor at its own place (after what is there with `>>`), as a pipe is, and never
    // replaced by another file, which would drop what the stream held before.
    if (exists && isStandardOutput(path)) {
        fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return *error = "cannot write " + describe(path, errno), false;
        // One pass: a writer that went back to finish a header would land after `>>`'s end instead.
        seekable_ = false;
        return true;
    }
    // A regular file or a new name: replaced whole through a temporary beside the real file.
    target_ = path;
    if (isLink) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return *error = "cannot write " + describe(path, errno), false;
        target_ = resolved;
    }
    const std::filesystem::path name(target_);
    const std::string folder = name.has_parent_path() ? name.parent_path().string() : ".";
    // The name is registered for the signal handler before the file exists: a signal in between
    // then removes nothing, instead of leaving a file nobody knows about.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", unsigned(random()));
        temp_ = folder + "/." + name.filename().string() + suffix;
        registerTemp(temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int e = errno;
        if (fd_ >= 0) break;
        unregisterTemp(temp_);
        temp_.clear();
        if (e != EEXIST)
            return *error = "cannot write " + path + ": cannot create a temporary file in " + describe(folder, e), false;
    }
    if (fd_ < 0) return *error = "cannot write " + path + ": no free temporary name in " + folder, false;
    const mode_t mode = exists ? (target.st_mode & 07777) : mode_t(kit::newFileMode());
    if (::fchmod(fd_, mode) != 0) {
        const int e = errno;
        abandon();
        return *error = "cannot write " + describe(path, e), false;
    }
    seekable_ = true;
    return true;
}

bool OutputFile::write(const char* bytes, size_t size, std::string* error) {
    if (fd_ < 0) return *error = "no open output file", false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            abandon();
            return *error = "cannot write " + describe(path_, e), false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool OutputFile::complete(std::string* error) {
    if (completed_) return true;
    if (fd_ < 0) return *error = "no open output file", false;
    int e = 0;
    if (replaces() && ::fsync(fd_) != 0) e = errno;
    if (::close(fd_) != 0 && !e) e = errno;
    fd_ = -1;
    if (e) {
        abandon();
        return *error = "cannot finish " + describe(path_, e), false;
    }
    completed_ = true;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (!complete(error)) return false;
    if (replaces() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        abandon();
        return *error = "cannot finish " + describe(path_, e), false;
    }
    if (replaces()) unregisterTemp(temp_);
    temp_.clear();
    completed_ = false;
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    completed_ = false;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        unregisterTemp(temp_);
        temp_.clear();
    }
}
