/*
 * Exercises the mutex, its scope guard and the thread wrapper. The mutex is re-entrant, so only a
 * second thread can tell whether it is free; std::async supplies one. The thread tests hand a
 * lambda to FunctionThread, whose run() passes it the thread object, so the body can sleep or wait
 * on its own thread. Promises and atomics carry results back to the test.
 */
#include "platform/os/Mutex.h"
#include "platform/os/MutexGuard.h"
#include "platform/os/Thread.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

using namespace std::chrono_literals;

// Counts the calls that arrive through the virtual functions; a guard that bypassed them would
// leave both counts at 0. The counters are plain ints, so use it from one thread only.
class CountingMutex : public Mutex {
public:
    bool lock() override {
        ++locks;
        return Mutex::lock();
    }
    bool unlock() override {
        ++unlocks;
        return Mutex::unlock();
    }
    int locks = 0, unlocks = 0;
};

TEST(Mutex, ReentersOnTheOwningThread) {
    Mutex m;
    EXPECT_TRUE(m.lock());
    EXPECT_TRUE(m.lock());
    EXPECT_TRUE(m.tryLock());
    EXPECT_TRUE(m.unlock());
    EXPECT_TRUE(m.unlock());
    EXPECT_TRUE(m.unlock());
    // Fully released: another thread can take it.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    // The lock belongs to the thread that took it, so this thread must also
                    // release it before it ends.
                    bool got = m.tryLock();
                    if (got) m.unlock();
                    return got;
                }).get());
}

TEST(Mutex, TryLockFailsWithoutWaitingWhileAnotherThreadHolds) {
    Mutex m;
    m.lock();
    m.lock();  // held twice: one unlock must not release it
    m.unlock();
    // Asked on this thread, tryLock would succeed by re-entry and prove nothing.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return m.tryLock(); }).get());
    m.unlock();
}

TEST(MutexGuard, LocksForTheScopeThroughTheVirtualOperations) {
    CountingMutex m;
    {
        MutexGuard guard(&m);
        EXPECT_EQ(m.locks, 1);
        EXPECT_EQ(m.unlocks, 0);
    }
    EXPECT_EQ(m.unlocks, 1);
    MutexGuard nothing(nullptr);  // must neither lock nor crash
}

class FunctionThread : public Thread {
public:
    explicit FunctionThread(std::function<void(FunctionThread&)> f) : f_(std::move(f)) {}
    // The worker must end here, not in the base destructor: f_ is destroyed before the base part,
    // and run() may still be using it.
    ~FunctionThread() override {
        requestStop();
        wait();
    }
    void run() override { f_(*this); }
    using Thread::sleepFor;

private:
    std::function<void(FunctionThread&)> f_;
};

TEST(Thread, RunsOnANewThreadAndFinishes) {
    std::atomic<bool> ran{false};
    // Not atomic: it is read only after wait() has seen the worker end.
    std::thread::id worker;
    FunctionThread t([&](FunctionThread&) {
        worker = std::this_thread::get_id();
        ran = true;
    });
    EXPECT_TRUE(t.isFinished());
    EXPECT_FALSE(t.wait()) << "no thread yet";
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.wait());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(t.isFinished());
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_NE(t.getThreadId(), 0u);
    EXPECT_TRUE(t.wait()) << "waiting again on an ended thread still succeeds";
    t.closeHandle();
    EXPECT_FALSE(t.wait()) << "no handle after closing";
}

TEST(Thread, WaitOnItselfAnswersFalse) {
    std::promise<bool> result;
    FunctionThread t([&](FunctionThread& self) { result.set_value(self.wait()); });
    ASSERT_TRUE(t.start());
    EXPECT_FALSE(result.get_future().get());
    EXPECT_TRUE(t.wait());
}

TEST(Thread, StopRequestCutsASleepShort) {
    std::promise<bool> slept;
    FunctionThread t([&](FunctionThread& self) { slept.set_value(self.sleepFor(60s)); });
    ASSERT_TRUE(t.start());
    // The request may come before the worker reaches sleepFor, so it has to be remembered and not
    // just wake a sleeper.
    t.requestStop();
    auto f = slept.get_future();
    ASSERT_EQ(f.wait_for(zelvo::test::kHangBound), std::future_status::ready);
    EXPECT_FALSE(f.get());
    EXPECT_TRUE(t.wait());
}

TEST(Thread, CannotStartTwiceWhileRunningButCanAfterwards) {
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> runs{0};
    FunctionThread t([&](FunctionThread&) {
        ++runs;
        // Only the first run blocks, which keeps the thread surely running during the second
        // start(); the later run passes straight through.
        if (runs == 1) gate.wait();
    });
    ASSERT_TRUE(t.start());
    EXPECT_FALSE(t.start());
    release.set_value();
    EXPECT_TRUE(t.wait());
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.wait());
    EXPECT_EQ(runs, 2);
}

TEST(Thread, DestructionWaitsForTheWorker) {
    std::atomic<bool> finished{false};
    {
        FunctionThread t([&](FunctionThread& self) {
            // The destructor's stop request may cut this short; finished is set either way, and
            // only a destructor that waits makes it visible below.
            self.sleepFor(20ms);
            finished = true;
        });
        ASSERT_TRUE(t.start());
    }
    EXPECT_TRUE(finished);
}

}  // namespace
