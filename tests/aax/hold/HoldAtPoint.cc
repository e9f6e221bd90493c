// Preloaded (LD_PRELOAD) into a child process that a test ends by SIGTERM at a chosen point of its
// work: once armed, the first call that reaches the point creates the file ZELVO_HOLD_SIGNAL and
// waits there until the process is killed, so that the kill lands at that point whatever the
// machine's load. ZELVO_HOLD_AT names the point:
//   staging:          a staging folder was just made (mkdtemp of a "-staging-" name)
//   place:FOLDER      a file is about to be given its name inside FOLDER (rename, renameat, renameat2,
//                     linkat): the bytes of an export are written and not yet in place
//   walk:FOLDER       a folder inside FOLDER is about to be read (opendir, fdopendir): a rescan's walk
// Nothing holds before the process calls zelvo_hold_arm() (found with dlsym), so its setup runs freely.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> armed{false};

std::string holdAt() {
    const char* at = getenv("ZELVO_HOLD_AT");
    return at ? at : "";
}

bool inside(const std::string& prefix, const char* path) {
    if (!path) return false;
    const std::string p(path);
    return p.size() >= prefix.size() && p.compare(0, prefix.size(), prefix) == 0;
}

// The folder after "kind:" when the point is of that kind; empty otherwise.
std::string folderOf(const char* kind) {
    const std::string at = holdAt();
    const std::string head = std::string(kind) + ":";
    return at.compare(0, head.size(), head) == 0 ? at.substr(head.size()) : std::string();
}

[[noreturn]] void hold() {
    if (const char* signal = getenv("ZELVO_HOLD_SIGNAL")) {
        const int fd = open(signal, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    for (;;) pause();
}

void holdIfPlacedIn(const char* target) {
    if (!armed.load()) return;
    const std::string folder = folderOf("place");
    if (!folder.empty() && inside(folder, target)) hold();
}

void holdIfWalked(const char* path) {
    if (!armed.load()) return;
    const std::string folder = folderOf("walk");
    if (!folder.empty() && inside(folder, path)) hold();
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" {

void zelvo_hold_arm() { armed.store(true); }

char* mkdtemp(char* pattern) {
    static auto real = next<char* (*)(char*)>("mkdtemp");
    char* made = real(pattern);
    if (made && armed.load() && holdAt() == "staging" && strstr(made, "-staging-")) hold();
    return made;
}

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    holdIfPlacedIn(to);
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    holdIfPlacedIn(to);
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    holdIfPlacedIn(to);
    return real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    holdIfPlacedIn(to);
    return real(fromDir, from, toDir, to, flags);
}

DIR* opendir(const char* path) {
    static auto real = next<DIR* (*)(const char*)>("opendir");
    holdIfWalked(path);
    return real(path);
}

DIR* fdopendir(int fd) {
    static auto real = next<DIR* (*)(int)>("fdopendir");
    if (armed.load()) {
        char path[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            holdIfWalked(path);
        }
    }
    return real(fd);
}

}  // extern "C"
