// Preloaded (LD_PRELOAD) into a whole test run by the suite's isolation check
// (support/watched_display_test.sh), which kills the run with its process group at a moment when a
// process of it holds JACK's metadata database: every JACK server and client opens that database
// (jack_db-UID/metadata.db in /dev/shm) as it starts, with the database's lock taken. The process whose
// program is named ZELVO_HOLD_JACK_DATABASE_IN (jackd: a server starting; zelvo-host: the player
// opening its client) creates the file ZELVO_HOLD_JACK_DATABASE_SIGNAL just after its first open of
// the database and halts itself there (SIGSTOP), whatever the machine's load. With
// ZELVO_HOLD_JACK_DATABASE_PARENT=1 the program that started it (the test program of a run the check
// kills) is halted first: that test's bounds on the held process (a wait for the player's start) would
// otherwise end the held process before the check has looked, on a loaded machine. Every other process
// and every other open is left alone.
// A fortified open() is an inline wrapper of the headers, which this file replaces.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt realOpenAt() {
    static const OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    return real;
}

std::atomic<bool> held{false};

bool isTheDatabase(const char* path) {
    const char* name = path ? strrchr(path, '/') : nullptr;
    return name && strcmp(name, "/metadata.db") == 0 && strstr(path, "/jack_db-") != nullptr;
}

void holdAfter(const char* path) {
    const char* program = getenv("ZELVO_HOLD_JACK_DATABASE_IN");
    if (!isTheDatabase(path) || !program || strcmp(program, program_invocation_short_name) != 0 || held.exchange(true)) return;
    const int saved = errno;
    if (const char* parent = getenv("ZELVO_HOLD_JACK_DATABASE_PARENT"); parent && strcmp(parent, "1") == 0) kill(getppid(), SIGSTOP);
    if (const char* signal = getenv("ZELVO_HOLD_JACK_DATABASE_SIGNAL")) {
        const int fd = realOpenAt()(AT_FDCWD, signal, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    raise(SIGSTOP);
    errno = saved;
}

int openHeld(int dirfd, const char* path, int flags, va_list args) {
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
    const int fd = realOpenAt()(dirfd, path, flags, mode);
    holdAfter(path);
    return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openHeld(AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openHeld(AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openHeld(dirfd, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openHeld(dirfd, path, flags, args);
    va_end(args);
    return fd;
}

}  // extern "C"
