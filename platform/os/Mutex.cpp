/*
 * Forwards to a std::recursive_mutex; MutexGuard locks on construction and unlocks on destruction,
 * keeping only a pointer, so the Mutex must outlive it.
 */
#include "platform/os/Mutex.h"
#include "platform/os/MutexGuard.h"

Mutex::Mutex() = default;
Mutex::~Mutex() = default;

bool Mutex::lock() {
    mutex_.lock();
    return true;
}

bool Mutex::tryLock() { return mutex_.try_lock(); }

bool Mutex::unlock() {
    mutex_.unlock();
    return true;
}

MutexGuard::MutexGuard(Mutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->lock();
}

MutexGuard::~MutexGuard() {
    if (mutex_) mutex_->unlock();
}
