// Makes a process meet a thread limit at a chosen moment, as a user at their limit of processes does.
// Preloaded (LD_PRELOAD) into a program: the Nth call of pthread_create, N from ZELVO_FAIL_THREAD_AT,
// fails with EAGAIN and starts nothing; every other call starts its thread. With ZELVO_COUNT_THREADS_IN
// set, each call first adds one byte to that file, so a run without a failure says how many threads it
// starts.
// Linked into a test program instead (the window tests, which use the editor in their own process), it
// refuses what the test arms on its own thread: zelvo_refuse_next_thread_start() makes the next
// pthread_create, and zelvo_refuse_next_fork() the next fork, called from that thread fail with EAGAIN;
// every other call, on that thread or another, goes through. zelvo_refuse_nothing() drops both.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> calls{0};
thread_local bool refuseThread = false;
thread_local bool refuseFork = false;
}  // namespace

extern "C" void zelvo_refuse_next_thread_start() { refuseThread = true; }
extern "C" void zelvo_refuse_next_fork() { refuseFork = true; }
// What was armed and not met, dropped (a test's end): it must not refuse another test's start.
extern "C" void zelvo_refuse_nothing() { refuseThread = refuseFork = false; }

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refuseThread) {
        refuseThread = false;
        return EAGAIN;
    }
    const int call = calls.fetch_add(1) + 1;
    if (const char* count = getenv("ZELVO_COUNT_THREADS_IN")) {
        const int fd = open(count, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, "+", 1);
            close(fd);
        }
    }
    const char* at = getenv("ZELVO_FAIL_THREAD_AT");
    if (at && atoi(at) == call) return EAGAIN;
    return real(thread, attributes, function, arg);
}

extern "C" pid_t fork() {
    using Fork = pid_t (*)();
    static const Fork real = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
    if (refuseFork) {
        refuseFork = false;
        errno = EAGAIN;
        return -1;
    }
    return real();
}
