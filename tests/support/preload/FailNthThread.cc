// Preloaded (LD_PRELOAD) into a process to make it meet a thread limit at a chosen moment, as a user at
// their limit of processes does: the Nth call of pthread_create, N from ZELVO_FAIL_THREAD_AT, fails with
// EAGAIN and starts nothing; every other call starts its thread. With ZELVO_COUNT_THREADS_IN set, each
// call first adds one byte to that file, so a run without a failure says how many threads it starts.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> calls{0};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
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
