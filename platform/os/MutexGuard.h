#pragma once
// Holds a Mutex for the lifetime of a scope. A null pointer makes the guard do nothing, which lets
// callers guard optionally without branching.
class Mutex;

class MutexGuard {
public:
    // [any thread]
    explicit MutexGuard(Mutex* mutex);
    ~MutexGuard();
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex* mutex_;
};
