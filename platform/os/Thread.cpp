/*
 * Runs a subclass's work on a std::thread and lets the owner start, join and restart it. One mutex
 * guards the handle, another the stop flag, so a stop can be requested while wait() is blocked in
 * a join.
 */
#include "platform/os/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

Thread::Thread() = default;

// A virtual call in a destructor reaches this class's closeHandle(), not a subclass's override.
Thread::~Thread() { closeHandle(); }

unsigned Thread::threadEntry(Thread* self) {
    self->threadId_.store(static_cast<uint32_t>(::syscall(SYS_gettid)));
    self->run();
    self->finished_.store(true);
    return 0;
}

bool Thread::start() {
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (thread_.joinable()) {
        if (!finished_.load()) return false;
        thread_.join();  // a finished earlier run: release it before reusing the object
    }
    {
        std::lock_guard<std::mutex> stopLock(stopMutex_);
        stop_ = false;
    }
    // Cleared before the thread exists; done later, it could overwrite the true set by a very
    // short run().
    finished_.store(false);
    try {
        thread_ = std::thread(&Thread::threadEntry, this);
    } catch (const std::system_error& e) {
        return refused(e.code().value());
    } catch (...) {
        // Beside the system's refusal, a start can only fail for the memory of the thread's state.
        return refused(ENOMEM);
    }
    startError_ = 0;
    hasHandle_ = true;
    return true;
}

bool Thread::refused(int error) {
    startError_ = error;
    finished_.store(true);
    hasHandle_ = false;
    return false;
}

bool Thread::wait() {
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (!hasHandle_) return false;
    if (thread_.joinable()) {
        // A thread joining itself would deadlock.
        if (thread_.get_id() == std::this_thread::get_id()) return false;
        thread_.join();
    }
    return true;
}

void Thread::closeHandle() {
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    hasHandle_ = false;
    finished_.store(true);
}

void Thread::requestStop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between a sleeper's
        // check and its wait.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopCondition_.notify_all();
}

bool Thread::stopRequested() const {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stop_;
}

bool Thread::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // The predicate ignores spurious wake-ups and ends the sleep at once when a stop was already
    // requested.
    return !stopCondition_.wait_for(lock, duration, [this] { return stop_; });
}
