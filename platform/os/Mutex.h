#pragma once
// A lock object that the long-lived objects embed. Re-entrant: a thread that holds it may lock it
// again and must unlock it as often, so nested calls through one object's public operations are safe.
#include <mutex>

class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // [any thread] Waits without limit; returns true.
    virtual bool lock();
    // [any thread] Enters only when that needs no waiting; returns whether it entered.
    virtual bool tryLock();
    // [any thread] Leaves once; returns true. The calling thread must hold the lock.
    virtual bool unlock();

private:
    std::recursive_mutex mutex_;
};
