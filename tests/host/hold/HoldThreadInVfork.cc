// Preloaded (LD_PRELOAD) into a program by the test of the suite's halts of processes: in a process of
// the program ZELVO_VFORK_PROGRAM names, a thread of its own vforks a child that waits until the file
// ZELVO_VFORK_RELEASE is there. Until then the thread waits for its child where no stop reaches it
// (uninterruptible, state D), as a thread does in the kernel on a request, and a SIGSTOP leaves it
// running: it stops only once the child has gone. It first writes its thread id to the file
// ZELVO_VFORK_RELEASE.tid (whole, by a rename).
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char* program_invocation_short_name;

namespace {

void* heldInVfork(void* release) {
    const char* file = static_cast<const char*>(release);
    char tid[64], path[4096], temporary[4096];
    const int n = snprintf(tid, sizeof tid, "%ld\n", static_cast<long>(syscall(SYS_gettid)));
    snprintf(path, sizeof path, "%s.tid", file);
    snprintf(temporary, sizeof temporary, "%s.tid.part", file);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const bool written = write(fd, tid, size_t(n)) == n;
    close(fd);
    if (!written || rename(temporary, path) != 0) return nullptr;
    const pid_t child = vfork();
    if (child == 0) {
        // The child holds none of the program's files open: a pipe's reader waiting for its end (the
        // X server's display number) must not wait for the child.
        for (int open = 3; open < 65536; ++open) close(open);
        while (access(file, F_OK) != 0) usleep(1000);
        _exit(0);
    }
    for (;;) pause();
    return nullptr;
}

__attribute__((constructor)) void start() {
    const char* program = getenv("ZELVO_VFORK_PROGRAM");
    const char* release = getenv("ZELVO_VFORK_RELEASE");
    if (!program || !release || strcmp(program, program_invocation_short_name) != 0) return;
    static char file[4096];
    snprintf(file, sizeof file, "%s", release);
    // The thread takes no signal: the program's own threads take them as they would without it
    // (jackd waits for its SIGTERM with sigwait in its main thread).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, heldInVfork, file) == 0) pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
