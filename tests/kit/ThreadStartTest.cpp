// A thread whose start fails for its memory (std::bad_alloc from std::thread's state) rather than for
// the system's refusal: the kit's pool and the program's Thread end as they do at the user's limit of
// threads, nothing left running and the cause said, never with a joinable thread destroyed (which ends
// the program).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/kit/ThreadPool.h"
#include "platform/os/Thread.h"

// The Nth allocation of the thread that armed the count fails, as when memory runs out.
namespace {
thread_local long failAt = 0;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (failAt && ++allocations == failAt) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a caller, the free() would meet a pointer that came from the call to
// operator new (which is not inlined), and GCC would take the pair for a mismatched deallocation.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct FailingAllocation {
    explicit FailingAllocation(long n) { allocations = 0, failAt = n; }
    ~FailingAllocation() { failAt = 0; }
};

// Run in a child: before the pool stopped what it had started, the failure ended the program.
TEST(ThreadStart, APoolWhoseWorkerCannotHaveItsMemoryStopsTheOthersAndPassesTheFailureOn) {
    // Each allocation of the constructor in turn (the list of workers, then each of the four workers'
    // states), and one beyond them, which fails nothing.
    long made = 0;
    {
        FailingAllocation counting(std::numeric_limits<long>::max());
        kit::ThreadPool pool(4);
        made = allocations;
    }
    ASSERT_GE(made, 4);
    for (long n = 1; n <= made + 1; ++n) {
        const bool fails = n <= made;
        EXPECT_EXIT(
            {
                try {
                    FailingAllocation failing(n);
                    kit::ThreadPool pool(4);
                    std::_Exit(fails ? 1 : 0);
                } catch (const std::bad_alloc&) {
                    std::_Exit(fails ? 0 : 1);
                } catch (...) {
                    std::_Exit(2);
                }
            },
            ::testing::ExitedWithCode(0), "")
            << "allocation " << n;
    }
}

struct Idle : Thread {
    void run() override {}
    ~Idle() override { wait(); }
};

TEST(ThreadStart, AThreadWhoseStartCannotHaveItsMemorySaysSo) {
    Idle thread;
    {
        FailingAllocation failing(1);
        EXPECT_FALSE(thread.start());
    }
    EXPECT_EQ(thread.startError(), ENOMEM);
    EXPECT_TRUE(thread.isFinished());
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(thread.startError(), 0);
    EXPECT_TRUE(thread.wait());
}

}  // namespace
