#pragma once
// The lock interface the toolkit takes: the frame's drawing lock and an option menu's lock.
// The program's own re-entrant lock plugs in through a small adapter.
#include <mutex>

class ILockable {
public:
    virtual ~ILockable() = default;
    virtual void lock() = 0;
    virtual bool tryLock() = 0;
    virtual void unlock() = 0;
};

// Re-entrant: the holder may take it again and releases it once per take.
class RecursiveLock : public ILockable {
public:
    void lock() override { m.lock(); }
    bool tryLock() override { return m.try_lock(); }
    void unlock() override { m.unlock(); }
private:
    std::recursive_mutex m;
};

// Holds a lock for a scope; nothing when the pointer is null.
class LockGuard {
public:
    explicit LockGuard(ILockable* l) : lk(l) { if (lk) lk->lock(); }
    ~LockGuard() { if (lk) lk->unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
private:
    ILockable* lk;
};
