// Preloaded (LD_PRELOAD) into zelvo-host play by a test that widens the moment at which the JACK
// library cancels the player's process thread as the session ends: once the file ZELVO_SLOW_PROCESS_AFTER
// exists, every memset on that thread takes ZELVO_SLOW_PROCESS_MS milliseconds (default 2), so that
// the cancel of the deactivation lands in one, whatever the machine's load. The test creates the file
// and then stops the player. The process thread is the one the server calls the client's process
// callback on: the callback is wrapped to note it.
//
// Nothing here holds anything that must unwind: the cancel passes through these frames.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

JackProcessCallback programProcess = nullptr;
std::atomic<pthread_t> processThread{};
std::atomic<bool> slow{false};

int noteProcessThread(jack_nframes_t frames, void* arg) {
    processThread.store(pthread_self(), std::memory_order_relaxed);
    if (!slow.load(std::memory_order_relaxed)) {
        const char* after = getenv("ZELVO_SLOW_PROCESS_AFTER");
        if (after && access(after, F_OK) == 0) slow.store(true, std::memory_order_relaxed);
    }
    return programProcess(frames, arg);
}

}  // namespace

extern "C" {

int jack_set_process_callback(jack_client_t* client, JackProcessCallback process, void* arg) {
    static auto real = reinterpret_cast<int (*)(jack_client_t*, JackProcessCallback, void*)>(
        dlsym(RTLD_NEXT, "jack_set_process_callback"));
    programProcess = process;
    return real(client, noteProcessThread, arg);
}

// Written out (rep stosb) rather than calling the C library's: looking that up could call memset.
void* memset(void* to, int value, size_t count) {
    if (slow.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), processThread.load(std::memory_order_relaxed))) {
        const char* ms = getenv("ZELVO_SLOW_PROCESS_MS");
        const long wait = ms ? atol(ms) : 2;
        timespec t{wait / 1000, (wait % 1000) * 1000000};
        nanosleep(&t, nullptr);
    }
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return to;
}

}  // extern "C"
