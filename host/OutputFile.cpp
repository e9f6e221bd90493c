#include "host/OutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "host/EndLine.h"
#include "host/PlayEnd.h"
#include "platform/kit/Files.h"

namespace {

// Every signal whose default action ends the program and that a user or a pipeline may send: a reader
// that goes away (SIGPIPE), a quit key (SIGQUIT), a script's SIGUSR1. Each removes the temporaries.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

// The temporaries the signal handler removes, each by its folder's descriptor and its name in that
// folder: fixed storage, since the handler may only make async-signal-safe calls (unlinkat) and must
// not walk anything that allocates.
constexpr int kSlots = 8;
char gTempNames[kSlots][NAME_MAX + 1];
int gTempFolders[kSlots];
volatile sig_atomic_t gTempUsed[kSlots];

// The handler runs on whichever thread the kernel picks: the main thread, one of the plug-in's workers,
// a library's. While the thread that writes the outputs changes the table or swaps files in, a name in
// the table may hold a user's old file, so it holds the handlers off: a handler that comes then only
// leaves its signal, which that thread takes again when it lets go, with every name right by then.
// Once the run's last outputs are all in place, and what their swaps left beside them is said, the run
// has succeeded, and nothing may undo that: a signal that ends the program then ends it at once as a
// success, with status 0 and nothing more written (its report, the plug-in's teardown), whatever it
// waits on.
// Lock-free atomics: the handler may use them, and a handler on another thread sees the hold.
std::atomic<int> gHolds{0};       // holds open
std::atomic<int> gInHandler{0};   // handlers between their start and their choice
std::atomic<int> gLeftSignal{0};  // the first signal a handler left while held
std::atomic<int> gLeftCount{0};   // how many handlers left their signal while held
// A stop that came while the outputs were swapped decides how the run ends, and it takes effect once
// what the swaps left is said; a further stop meanwhile ends the run at once as that end would: with
// status 0 where every output is in place, else by the first stop's signal. -1: no end decided.
std::atomic<int> gDecidedEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> gRunSucceeded{false};   // the run's last outputs are in place, what they left said; never set back
static_assert(std::atomic<bool>::is_always_lock_free);

void removeTempsAndDie(int signal);

// [the thread that writes the outputs] Holds the handlers off for its lifetime (see above); the signals
// are blocked in this thread meanwhile, so that its own handler never waits for itself.
class HandlersHeld {
public:
    HandlersHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
        gHolds.fetch_add(1);
        // A handler that started before the hold has chosen to remove the temporaries and end the program:
        // nothing is changed under it.
        while (gInHandler.load() != 0) sched_yield();
    }
    ~HandlersHeld() {
        if (released_) return;
        if (gHolds.fetch_sub(1) == 1) {
            // A handler that saw the hold may not have left its signal yet.
            while (gInHandler.load() != 0) sched_yield();
            if (const int left = gLeftSignal.exchange(0)) {
                pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
                takeAgain({left});
                return;
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

    // Lets go before the end of the scope, keeping the signals that came meanwhile instead of taking
    // them: the thread says what it must (what the swaps left), then has them taken with resend(). A
    // signal that comes after this is taken at once, so a stop is never held behind a write that waits.
    // `stops`, when given, gets how many signals came (a signal sent again while it waited is one).
    // With `decide`, a signal that came decides how the run ends (gDecidedEnd: status 0 where it
    // `succeeded`, else by the first signal), before the signals are let in, so that one from then on
    // meets that end.
    std::vector<int> release(int* stops = nullptr, bool decide = false, bool succeeded = false) {
        std::vector<int> came;
        int count = 0;
        released_ = true;
        const auto collect = [&] {
            while (gInHandler.load() != 0) sched_yield();
            if (const int left = gLeftSignal.exchange(0); left && std::find(came.begin(), came.end(), left) == came.end())
                came.push_back(left);
            count += gLeftCount.exchange(0);
            // Those waiting for this thread (or for the program, where every thread blocks them).
            sigset_t set;
            sigemptyset(&set);
            for (int s : kCleanupSignals) sigaddset(&set, s);
            const timespec now{};
            for (int s; (s = sigtimedwait(&set, nullptr, &now)) > 0; ++count)
                if (std::find(came.begin(), came.end(), s) == came.end()) came.push_back(s);
            if (decide && !came.empty()) gDecidedEnd.store(succeeded ? 0 : came.front());
        };
        // Collected once before the hold ends, so that the end is decided before any handler may act,
        // and once after, for a handler that saw the hold as it ended.
        if (gHolds.load() == 1) collect();
        if (gHolds.fetch_sub(1) == 1) collect();
        if (stops) *stops = count;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        return came;
    }
    // [after release()] Has each signal kept taken now, as the hold's end would have.
    static void resend(const std::vector<int>& signals) { takeAgain(signals); }

    // A signal that is to remove the temporaries and end the program came while held: left by a handler
    // on another thread, or waiting for this one.
    static int signalCame() {
        while (gInHandler.load() != 0) sched_yield();
        if (const int left = gLeftSignal.load()) return left;
        sigset_t pending;
        if (sigpending(&pending) != 0) return 0;
        for (int s : kCleanupSignals) {
            struct sigaction current{};
            if (sigismember(&pending, s) == 1 && sigaction(s, nullptr, &current) == 0 && current.sa_handler == removeTempsAndDie)
                return s;
        }
        return 0;
    }

private:
    // [its mask back] Has each signal taken now: on this thread, as its mask returns, or, where this thread
    // blocks it (the stops, while playend::StopsTakenAside takes them), by the thread that takes it, which
    // this one then waits for: the end the signal makes is the program's next step, as it is here.
    static void takeAgain(const std::vector<int>& signals) {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        bool aside = false;
        for (int s : signals)
            if (sigismember(&mask, s) == 1)
                aside = ::kill(::getpid(), s) == 0 || aside;
            else
                pthread_kill(pthread_self(), s);
        if (aside) playend::await();
    }

    sigset_t previous_;
    bool released_ = false;
};

void registerTemp(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return;
    HandlersHeld held;
    for (int i = 0; i < kSlots; ++i)
        if (!gTempUsed[i]) {
            std::memcpy(gTempNames[i], name.c_str(), name.size() + 1);
            gTempFolders[i] = folder;
            gTempUsed[i] = 1;
            return;
        }
}

void unregisterTemp(int folder, const std::string& name) {
    HandlersHeld held;
    for (int i = 0; i < kSlots; ++i)
        if (gTempUsed[i] && gTempFolders[i] == folder && name == gTempNames[i]) gTempUsed[i] = 0;
}

void removeTempsAndDie(int signal) {
    gInHandler.fetch_add(1);
    // A reader that went away, or the size limit, is no stop: the write fails instead (EPIPE, EFBIG).
    const bool writeFailure = signal == SIGPIPE || signal == SIGXFSZ;
    // A stop beyond the end a stop before decided ends the program at once by that end (PlayEnd.h):
    // that end's removal may wait on a file system that does not answer.
    const int stop = writeFailure ? 0 : playend::takeStop(signal);
    if (gHolds.load() != 0) {
        int none = 0;
        gLeftSignal.compare_exchange_strong(none, signal);
        gLeftCount.fetch_add(1);
        gInHandler.fetch_sub(1);
        return;
    }
    if (const int end = gDecidedEnd.load(); end >= 0 && !writeFailure) {
        if (end == 0) ::_exit(0);
        signal = end;
    }
    if (gRunSucceeded.load()) {
        // A write to a reader that went away, or past the size limit, fails instead (EPIPE, EFBIG) and
        // is said: the outputs are in place all the same.
        if (writeFailure) {
            gInHandler.fetch_sub(1);
            return;
        }
        ::_exit(0);
    }
    // Decided before the removal, which a file system that does not answer may hold: a further stop then
    // ends the program at once, by this end's signal. One that decided first is waited for.
    if (stop && !playend::decide(playend::bySignal(signal), stop)) playend::await();
    for (int i = 0; i < kSlots; ++i)
        if (gTempUsed[i]) ::unlinkat(gTempFolders[i], gTempNames[i], 0);
    std::signal(signal, SIG_DFL);
    // Another signal than the one handled (a decided end's) is unblocked first: this thread may block it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
}

// Standard streams the program was started without, now held by a descriptor that refuses writes.
bool gClosedStream[3];
// The first failure standard output met (an errno), kept for every later report of it.
int gStandardOutputError = 0;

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

void holdClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only: a write to it fails with EBADF, as it would have on the closed descriptor.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held < 0) continue;
        if (held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
        gClosedStream[fd] = true;
    }
}

bool writeStandardOutput(const std::string& text, std::string* error) {
    if (!gStandardOutputError) {
        errno = 0;
        // The cause is taken at the failing call: a later flush of a failed stream sets no errno.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0 ||
            std::ferror(stdout))
            gStandardOutputError = errno ? errno : EIO;
    }
    if (gStandardOutputError)
        return *error = std::string("cannot write the standard output: ") + std::strerror(gStandardOutputError), false;
    return true;
}

namespace {

// The names of standard output, and links that lead to one of them; the links are followed one at a
// time, since a closed standard output's names lead nowhere (or to what holds its place).
bool namesStandardOutput(std::string path) {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/1";
    for (int depth = 0; depth < 40; ++depth) {
        if (path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1" || path == "/proc/thread-self/fd/1" ||
            path == self)
            return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return false;
        link[n] = '\0';
        const std::filesystem::path next(link);
        path = next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
    }
    return false;
}

}  // namespace

bool isStandardOutput(const std::string& path) {
    if (gClosedStream[STDOUT_FILENO]) return namesStandardOutput(path);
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

bool OutputFile::open(const std::string& path, std::string* error, const std::function<void(const std::string&)>& naming) {
    abandon();
    path_ = path;
    if (path.empty()) return *error = "no output file named", false;
    // The names of a standard output the program was started without lead to what holds its place.
    if (gClosedStream[STDOUT_FILENO] && namesStandardOutput(path))
        return *error = "cannot write " + describe(path, EBADF), false;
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
    folder_ = name.has_parent_path() ? name.parent_path().string() : ".";
    targetName_ = name.filename().string();
    // The folder is held open: the temporary is made, checked, renamed and removed through it, so that
    // it is never looked for where its folder no longer is.
    folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return *error = "cannot write " + path + ": cannot create a temporary file in " + describe(folder_, errno), false;
    // The name is registered for the signal handler before the file exists: a signal in between
    // then removes nothing, instead of leaving a file nobody knows about.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempName_ = hiddenName("tmp", unsigned(random()));
        temp_ = inFolder(tempName_);
        registerTemp(folderFd_, tempName_);
        if (naming) naming(temp_);
        fd_ = ::openat(folderFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int e = errno;
        if (fd_ >= 0) break;
        unregisterTemp(folderFd_, tempName_);
        temp_.clear();
        if (e != EEXIST) {
            closeFolder();
            return *error = "cannot write " + path + ": cannot create a temporary file in " + describe(folder_, e), false;
        }
    }
    if (fd_ < 0) {
        closeFolder();
        return *error = "cannot write " + path + ": no free temporary name in " + folder_, false;
    }
    struct stat made{};
    if (::fstat(fd_, &made) != 0) {
        const int e = errno;
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
        abandon();
        return *error = "cannot write " + describe(path, e), false;
    }
    tempDevice_ = made.st_dev;
    tempInode_ = made.st_ino;
    const mode_t mode = exists ? (target.st_mode & 07777) : mode_t(kit::newFileMode());
    // A file system that keeps no modes (FAT through FUSE) cannot set one: the file is written all the
    // same, with the mode it has there, as a shell's redirection writes it.
    if (::fchmod(fd_, mode) != 0 && errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) {
        *error = "cannot write " + describe(path, errno);
        abandon(error);
        return false;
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
            *error = "cannot write " + describe(path_, errno);
            abandon(error);
            return false;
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
        *error = "cannot write " + describe(path_, e);
        abandon(error);
        return false;
    }
    completed_ = true;
    return true;
}

bool OutputFile::inPlace(std::string* error) const {
    if (!replaces()) return true;
    // Both by the folder's name and through the folder held open: the name must still lead to that
    // folder, and the temporary must still be in it as the file that was made. What is missing is
    // what a rename by the names would not have found.
    struct stat byName{}, held{}, temp{};
    if (::stat(folder_.c_str(), &byName) != 0) return *error = "cannot write " + describe(path_, errno), false;
    if (::fstat(folderFd_, &held) != 0) return *error = "cannot write " + describe(path_, errno), false;
    if (byName.st_dev != held.st_dev || byName.st_ino != held.st_ino)
        return *error = "cannot write " + describe(path_, ENOENT), false;
    if (::fstatat(folderFd_, tempName_.c_str(), &temp, AT_SYMLINK_NOFOLLOW) != 0)
        return *error = "cannot write " + describe(path_, errno), false;
    if (temp.st_dev != tempDevice_ || temp.st_ino != tempInode_)
        return *error = "cannot write " + describe(path_, ENOENT), false;
    // A folder made where the file is to go would refuse the rename.
    struct stat target{};
    if (::fstatat(folderFd_, targetName_.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode))
        return *error = "cannot write " + describe(path_, EISDIR), false;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (!complete(error)) return false;
    if (!inPlace(error)) return abandon(error), false;
    if (replaces()) {
        // The temporary's name is taken out of the table as it stops being the temporary's.
        HandlersHeld held;
        if (::renameat(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str()) != 0) {
            *error = "cannot write " + describe(path_, errno);
            abandon(error);
            return false;
        }
        unregisterTemp(folderFd_, tempName_);
        temp_.clear();
    }
    closeFolder();
    completed_ = false;
    return true;
}

void OutputFile::abandon(std::string* report) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    completed_ = false;
    if (!temp_.empty()) {
        // Only the file that was made: another put under its name meanwhile is not this program's.
        struct stat temp{};
        if (::fstatat(folderFd_, tempName_.c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0 && temp.st_dev == tempDevice_ &&
            temp.st_ino == tempInode_ && ::unlinkat(folderFd_, tempName_.c_str(), 0) != 0 && report)
            *report += "; " + leftIn("new", tempName_, errno);
        unregisterTemp(folderFd_, tempName_);
        temp_.clear();
    }
    closeFolder();
}

namespace {

// A file system that cannot exchange two names (FUSE, network file systems) or a kernel without the call.
bool cannotExchange(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

std::string OutputFile::inFolder(const std::string& name) const { return folder_ + "/" + name; }

std::string OutputFile::hiddenName(const char* kind, unsigned number) const {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%s%08x", kind, number);
    // As much of the target's name as leaves room within a name's limit, cut where a character begins
    // (UTF-8), so that a listing still shows whose file it is.
    size_t kept = std::min(targetName_.size(), size_t(NAME_MAX) - 1 - std::strlen(suffix));
    while (kept > 0 && kept < targetName_.size() && (static_cast<unsigned char>(targetName_[kept]) & 0xC0) == 0x80) --kept;
    return "." + targetName_.substr(0, kept) + suffix;
}

std::string OutputFile::leftIn(const char* which, const std::string& name, int error) const {
    return std::string("the ") + which + " content of " + path_ + " is left in " + inFolder(name) + " (cannot remove it: " +
           std::strerror(error) + ")";
}

bool OutputFile::keepOld(std::string* error) {
    std::random_device random;
    // A second name for the old file: the target's name never goes missing. Where the file system has
    // no hard links, the old file is moved aside under that name instead, and is missing from the
    // target's name only until the new one is renamed there.
    for (const bool link : {true, false})
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = hiddenName("old", unsigned(random()));
            struct stat taken{};
            if (!link && ::fstatat(folderFd_, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
            const int done = link ? ::linkat(folderFd_, targetName_.c_str(), folderFd_, name.c_str(), 0)
                                  : ::renameat(folderFd_, targetName_.c_str(), folderFd_, name.c_str());
            if (done == 0) {
                oldName_ = name;
                swap_ = link ? Swap::Linked : Swap::MovedAside;
                return true;
            }
            if (errno == EEXIST) continue;
            if (!link) return *error = "cannot write " + describe(path_, errno), false;
            break;
        }
    return *error = "cannot write " + path_ + ": no free name to keep the old file under in " + folder_, false;
}

bool OutputFile::swapIn(std::string* error) {
    if (!replaces()) return true;
    struct stat target{};
    if (::fstatat(folderFd_, targetName_.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return *error = "cannot write " + describe(path_, errno), false;
        if (::renameat(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str()) != 0)
            return *error = "cannot write " + describe(path_, errno), false;
        swap_ = Swap::Made;
        unregisterTemp(folderFd_, tempName_);
        return true;
    }
    if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str(), RENAME_EXCHANGE) == 0) {
        swap_ = Swap::Exchanged;
        // The temporary's name holds the old file now: never the signal handler's to remove.
        unregisterTemp(folderFd_, tempName_);
        return true;
    }
    if (!cannotExchange(errno)) return *error = "cannot write " + describe(path_, errno), false;
    // The old file stays reachable under a name of its own until every output is in place, so that the
    // swap can be undone here too.
    if (!keepOld(error)) return false;
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str()) == 0) {
        unregisterTemp(folderFd_, tempName_);
        return true;
    }
    const int e = errno;
    *error = "cannot write " + describe(path_, e);
    if (swap_ == Swap::Linked) {
        if (::unlinkat(folderFd_, oldName_.c_str(), 0) != 0) *error += "; " + leftIn("old", oldName_, errno);
    } else if (::renameat(folderFd_, oldName_.c_str(), folderFd_, targetName_.c_str()) != 0)
        *error += "; " + path_ + " is missing (cannot put it back: " + std::strerror(errno) + "), its old content is kept in " +
                  inFolder(oldName_);
    swap_ = Swap::None;
    return false;
}

bool OutputFile::swapBack(std::string* report) {
    const Swap swap = swap_;
    swap_ = Swap::None;
    switch (swap) {
        case Swap::None: return true;
        case Swap::Made:
            // Back under the temporary's name, which abandon() then removes.
            registerTemp(folderFd_, tempName_);
            if (::renameat(folderFd_, targetName_.c_str(), folderFd_, tempName_.c_str()) == 0) return true;
            *report += "; " + path_ + " was made all the same (cannot take it back: " + std::strerror(errno) + ")";
            unregisterTemp(folderFd_, tempName_);
            temp_.clear();
            return false;
        case Swap::Exchanged:
            if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str(), RENAME_EXCHANGE) == 0) {
                registerTemp(folderFd_, tempName_);
                return true;
            }
            *report += "; " + path_ + " was replaced all the same (cannot put the old file back: " + std::strerror(errno) +
                       "), its old content is kept in " + inFolder(tempName_);
            // That name holds the user's old file: never removed as a temporary.
            temp_.clear();
            return false;
        case Swap::Linked:
        case Swap::MovedAside:
            // The old file over the new one, which goes with its last name.
            if (::renameat(folderFd_, oldName_.c_str(), folderFd_, targetName_.c_str()) == 0) return true;
            *report += "; " + path_ + " was replaced all the same (cannot put the old file back: " + std::strerror(errno) +
                       "), its old content is kept in " + inFolder(oldName_);
            return false;
    }
    return true;
}

void OutputFile::finishSwap(std::vector<std::string>* notes) {
    if (!replaces()) return;
    std::string old;   // the name the old file is kept under
    if (swap_ == Swap::Exchanged) old = tempName_;
    if (swap_ == Swap::Linked || swap_ == Swap::MovedAside) old = oldName_;
    if (!old.empty() && ::unlinkat(folderFd_, old.c_str(), 0) != 0 && errno != ENOENT) notes->push_back(leftIn("old", old, errno));
    unregisterTemp(folderFd_, tempName_);
    temp_.clear();
    swap_ = Swap::None;
    completed_ = false;
    closeFolder();
}

void OutputFile::closeFolder() {
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

namespace {

bool sayNoMore() { return true; }
bool sayAll() { return false; }

// [the thread that writes the outputs] Says `lines` on standard error before an end that `stops`
// stops (0: none) that came during the swaps decided. With none, as any line (a stop meanwhile ends the
// run by its signal). With one, the lines wait for an output nobody reads until a further stop comes,
// which ends the run at once (gDecidedEnd). With more, the further stop came already: the lines go only
// as far as the output takes them without waiting.
void sayBeforeTheEnd(const std::vector<std::string>& lines, int stops) {
    for (const std::string& line : lines) {
        const std::string text = "zelvo-host: " + line + "\n";
        if (stops == 0) std::fputs(text.c_str(), stderr);
        else if (writeEndLine(STDERR_FILENO, text.data(), text.size(), stops > 1 ? sayNoMore : sayAll) < text.size()) return;
    }
}

}  // namespace

bool commitTogether(const std::vector<OutputFile*>& files, std::string* error, std::vector<std::string>* notes, bool last) {
    const auto giveUp = [&] {
        for (OutputFile* f : files) f->abandon(error);
        return false;
    };
    for (OutputFile* f : files)
        if (!f->complete(error)) return giveUp();
    for (OutputFile* f : files)
        if (!f->inPlace(error)) return giveUp();
    // No handler removes a name while the files are swapped; a signal that comes meanwhile has every
    // swap undone, and ends the program once the old files are back.
    HandlersHeld held;
    size_t done = 0;
    while (done < files.size() && files[done]->swapIn(error)) ++done;
    const int signal = done == files.size() ? HandlersHeld::signalCame() : 0;
    const std::string stopped = signal ? std::string("stopped by ") + strsignal(signal) : std::string();
    if (signal) *error = stopped;
    if (done < files.size() || signal) {
        std::string replaced;
        while (done-- > 0) files[done]->swapBack(&replaced);
        *error += replaced;
        giveUp();
        // A signal that came meanwhile ends the program before the caller could say the failure: it is
        // said here first, with every file left (a stop that left nothing is no failure to say).
        int stops = 0;
        const std::vector<int> came = held.release(&stops, true, false);
        if (!came.empty() && *error != stopped) sayBeforeTheEnd({*error}, stops);
        HandlersHeld::resend(came);
        return false;
    }
    for (OutputFile* f : files) f->finishSwap(notes);
    if (!last) return true;
    // Every output is in place: the run's last ones make it a success, which nothing after undoes, and a
    // signal then ends the program with nothing more written. So each old file that could not be removed
    // is said first, and a signal left meanwhile is taken only after that; one that comes while they are
    // said ends the program by the signal, as before the outputs were in place, unless one came while
    // they were swapped: that one decided the end, a success, which a further stop then takes at once.
    if (notes->empty()) gRunSucceeded.store(true);
    int stops = 0;
    const std::vector<int> came = held.release(&stops, true, true);
    sayBeforeTheEnd(*notes, stops);
    notes->clear();
    gRunSucceeded.store(true);
    HandlersHeld::resend(came);
    return true;
}

bool runSucceeded() { return gRunSucceeded.load(); }

void sayWritten(std::FILE* report, const std::string& line, const std::vector<std::string>& notes, const std::string& outputs) {
    std::string error;
    if (report != stdout) std::fputs(line.c_str(), report);
    else if (!writeStandardOutput(line, &error))
        std::fprintf(stderr, "zelvo-host: %s (after every output was put in place: %s)\n", error.c_str(), outputs.c_str());
    for (const std::string& note : notes) std::fprintf(stderr, "zelvo-host: %s\n", note.c_str());
}
