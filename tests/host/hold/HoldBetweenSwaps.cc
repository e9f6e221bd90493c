// Preloaded (LD_PRELOAD) into zelvo-host by a test that ends it by a signal while its outputs are
// swapped in, whatever the machine's load:
// - the Nth rename (renameat, renameat2) that succeeds with its target in the folder ZELVO_SWAP_HOLD_IN,
//   N from ZELVO_SWAP_HOLD_AFTER (default 1), creates the file ZELVO_SWAP_HOLD_DIR/held and waits there
//   until the file ZELVO_SWAP_HOLD_DIR/go exists;
// - every handler the program installs with sigaction is called through one that creates the file
//   ZELVO_SWAP_HOLD_DIR/handled once the program's handler has returned, so that the test knows the
//   signal was taken (a handler that ends the program creates it just before the end).
// - with ZELVO_SWAP_NO_LINKS set, linkat fails with EPERM, as on a file system without hard links;
//   with ZELVO_SWAP_HOLD_LINKS set, a link that succeeds counts, and holds, as a rename does; with
//   ZELVO_SWAP_HOLD_UNLINKS set, a removal (unlinkat) counts, and holds before it is made; with
//   ZELVO_SWAP_HOLD_FSYNCS set, a flush to the disk (fsync) of a file in the folder counts, and holds
//   before it is made, as on a slow disk (the test lets it go on, or never does);
// - with ZELVO_SWAP_HOLD_UNLOADING set, unloading the library whose path holds its value (dlclose, in
//   the program's teardown once every output is in place and said written) holds as a rename does;
// - with ZELVO_SWAP_FAIL_AFTER_HOLD set, once the program has been held, each rename (renameat,
//   renameat2) where the value holds "rename", each removal (unlinkat) where it holds "unlink" and each
//   hard link (linkat) where it holds "link", in the folder ZELVO_SWAP_HOLD_IN, fails with EIO, as on a
//   disk that fails.
// The test sends the signal while the program is held, waits for "handled" (or the program's end),
// then creates "go".
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<int> renamed{0};
std::atomic<bool> wasHeld{false};
// The program's own handler of each signal, called by `relay`.
void (*programHandler[_NSIG])(int);
// ZELVO_SWAP_HOLD_DIR/handled, made before any signal can come (the handler may not allocate).
char handledPath[PATH_MAX];

std::string inDir(const char* name) {
    const char* dir = getenv("ZELVO_SWAP_HOLD_DIR");
    return dir ? std::string(dir) + "/" + name : std::string();
}

void relay(int signal) {
    const int saved = errno;
    if (signal > 0 && signal < _NSIG && programHandler[signal]) programHandler[signal](signal);
    if (handledPath[0]) {
        const int fd = open(handledPath, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    errno = saved;
}

// The folder a descriptor and a name lead to, as a path.
std::string folderOf(int dirfd, const char* name) {
    std::string path = name ? name : "";
    if (!path.empty() && path[0] == '/') return path.substr(0, path.rfind('/'));
    char link[PATH_MAX];
    const std::string proc = dirfd == AT_FDCWD ? std::string("/proc/self/cwd") : "/proc/self/fd/" + std::to_string(dirfd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0) return std::string();
    link[n] = '\0';
    std::string folder = link;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) folder += "/" + path.substr(0, slash);
    return folder;
}

void hold() {
    const int fd = open(inDir("held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    const std::string go = inDir("go");
    while (access(go.c_str(), F_OK) != 0) usleep(1000);
    wasHeld = true;
}

bool inHoldFolder(int dirfd, const char* name) {
    const char* in = getenv("ZELVO_SWAP_HOLD_IN");
    return in && folderOf(dirfd, name) == in;
}

// The folder of the file a descriptor is open on, as a path.
std::string folderOfFile(int fd) {
    char link[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n <= 0) return std::string();
    const std::string path(link, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// True (errno set) where a call of this kind is to fail now.
bool failsNow(const char* kind, int dirfd, const char* name) {
    const char* failing = getenv("ZELVO_SWAP_FAIL_AFTER_HOLD");
    if (!wasHeld || !failing || !strstr(failing, kind) || !inHoldFolder(dirfd, name)) return false;
    errno = EIO;
    return true;
}

// Counts a call in `folder` when it is the hold's, and holds at the Nth.
void holdIfDueIn(const std::string& folder) {
    const char* in = getenv("ZELVO_SWAP_HOLD_IN");
    if (!in || folder != in) return;
    const char* after = getenv("ZELVO_SWAP_HOLD_AFTER");
    if (renamed.fetch_add(1) + 1 != (after ? atoi(after) : 1)) return;
    hold();
}

void holdIfDue(int dirfd, const char* name) { holdIfDueIn(folderOf(dirfd, name)); }

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" {

int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    static auto real = next<int (*)(int, const struct sigaction*, struct sigaction*)>("sigaction");
    const bool relayed = action && !(action->sa_flags & SA_SIGINFO) && action->sa_handler != SIG_DFL &&
                         action->sa_handler != SIG_IGN && signal > 0 && signal < _NSIG;
    if (relayed && !handledPath[0]) snprintf(handledPath, sizeof handledPath, "%s", inDir("handled").c_str());
    struct sigaction wrapped{};
    if (relayed) {
        wrapped = *action;
        wrapped.sa_handler = relay;
    }
    const auto before = signal > 0 && signal < _NSIG ? programHandler[signal] : nullptr;
    const int result = real(signal, relayed ? &wrapped : action, old);
    // The program sees its own handler, not the relay.
    if (result == 0 && old && !(old->sa_flags & SA_SIGINFO) && old->sa_handler == relay) old->sa_handler = before;
    if (result == 0 && relayed) programHandler[signal] = action->sa_handler;
    return result;
}

int dlclose(void* handle) {
    static auto real = next<int (*)(void*)>("dlclose");
    const char* unloading = getenv("ZELVO_SWAP_HOLD_UNLOADING");
    struct link_map* library = nullptr;
    if (unloading && *unloading && dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name &&
        strstr(library->l_name, unloading))
        hold();
    return real(handle);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (failsNow("link", toDir, to)) return -1;
    if (getenv("ZELVO_SWAP_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0 && getenv("ZELVO_SWAP_HOLD_LINKS")) holdIfDue(toDir, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (failsNow("rename", toDir, to)) return -1;
    const int result = real(fromDir, from, toDir, to);
    if (result == 0) holdIfDue(toDir, to);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (failsNow("rename", toDir, to)) return -1;
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0) holdIfDue(toDir, to);
    return result;
}

int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    if (getenv("ZELVO_SWAP_HOLD_FSYNCS")) holdIfDueIn(folderOfFile(fd));
    return real(fd);
}

int unlinkat(int dir, const char* name, int flags) {
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    if (getenv("ZELVO_SWAP_HOLD_UNLINKS")) holdIfDue(dir, name);
    if (failsNow("unlink", dir, name)) return -1;
    return real(dir, name, flags);
}

}  // extern "C"
