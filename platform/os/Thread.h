#pragma once
// Base of the program's worker threads: a subclass supplies run(), start() puts it on a new thread.
// The object must outlive run(); destroying the object waits for the thread (see closeHandle), and a
// subclass whose run() uses its own members calls wait() (after requestStop() when run() waits on
// something) in its own destructor, before those members go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Thread {
public:
    Thread();
    // [worker thread] The thread's work.
    virtual void run() = 0;
    // [owner thread] closeHandle().
    virtual ~Thread();
    // [any thread but the worker] Waits without limit for the thread to end. False at once when called
    // on the worker itself or when no thread was started; true when the wait succeeded.
    virtual bool wait();
    // [owner thread] Starts run() on a new thread; false (nothing runs) when a thread of this object is
    // still running or the system cannot create one (startError() then says why).
    virtual bool start();
    // [owner thread] Why the last start() could not create a thread, as an errno value (EAGAIN at the
    // user's limit of threads, ENOMEM when its memory could not be had); 0 after a start that created one.
    int startError() const { return startError_; }
    // [owner thread] Releases the thread: joins it when called from another thread (so no thread ever
    // outlives its object), detaches it when called from the worker itself. Marks the object finished.
    virtual void closeHandle();

    // [any thread] True once run() has returned (and before the first start).
    bool isFinished() const { return finished_.load(); }
    // [any thread] The system's id of the last started thread, 0 before the first start.
    uint32_t getThreadId() const { return threadId_.load(); }

    // [any thread] Asks run() to end early: wakes sleepFor() and makes it and stopRequested() answer so.
    void requestStop();
    // [any thread]
    bool stopRequested() const;

protected:
    // [worker thread] Sleeps for the given time unless a stop is requested meanwhile; returns true when
    // the whole time passed, false when woken by requestStop().
    bool sleepFor(std::chrono::milliseconds duration);

private:
    static unsigned threadEntry(Thread* self);
    // start()'s failure: nothing runs, and startError() says why.
    bool refused(int error);

    std::mutex handleMutex_;  // orders start() against wait()/closeHandle() so the handle is never written concurrently
    std::thread thread_;
    bool hasHandle_ = false;  // a started thread whose handle was not yet closed (it may have been joined)
    std::atomic<uint32_t> threadId_{0};
    std::atomic<bool> finished_{true};
    int startError_ = 0;

    mutable std::mutex stopMutex_;
    std::condition_variable stopCondition_;
    bool stop_ = false;
};
