#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "core/MessageQueue.h"
#include "core/UIMessages.h"

// Counts heap allocations made by the current thread while armed, to show that posting to a
// full or partly full pool never allocates.
namespace {
thread_local bool countAllocations = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct AllocationCounter {
    AllocationCounter() { allocations = 0, countAllocations = true; }
    ~AllocationCounter() { countAllocations = false; }
    long count() const { return allocations; }
};

TEST(MessageQueue, PoolHolds4096PostsThenDropsWithoutAllocating) {
    MessageQueue<FromUIMessage> queue;
    ASSERT_TRUE(queue.post({251, 0, 0.0}));   // the thread's producer record is created here, once
    AllocationCounter counter;
    for (int i = 1; i < 4096; ++i) ASSERT_TRUE(queue.post({251, i, i * 0.5})) << "post " << i;
    EXPECT_FALSE(queue.post({251, 4096, 0.0}));
    EXPECT_FALSE(queue.post({251, 4097, 0.0}));
    EXPECT_EQ(counter.count(), 0);

    FromUIMessage m{};
    for (int i = 0; i < 4096; ++i) {
        ASSERT_TRUE(queue.take(m));
        ASSERT_EQ(m.index, i);   // one producer: posting order kept
        ASSERT_EQ(m.value, i * 0.5);
    }
    EXPECT_FALSE(queue.take(m));
}

TEST(MessageQueue, DrainedBlocksReturnToThePool) {
    MessageQueue<ToUIMessage> queue;
    ToUIMessage m{};
    for (int round = 0; round < 5; ++round) {
        int posted = 0;
        while (queue.post({49, posted, 1.0f})) ++posted;
        EXPECT_GE(posted, 4096 - int(MessageQueue<ToUIMessage>::kBlockSize)) << "round " << round;
        int taken = 0;
        while (queue.take(m)) ++taken;
        EXPECT_EQ(taken, posted);
    }
}

// Two producers and the consumer run at once; each producer's records arrive in order and none
// is lost or duplicated. Built with ZELVO_TSAN this also shows the hand-over is race free.
TEST(MessageQueue, TwoProducersOneConsumerConcurrently) {
    MessageQueue<FromUIMessage> queue;
    constexpr int kPerProducer = 20000;
    std::atomic<int> producersDone{0};
    auto producer = [&](int id) {
        for (int i = 0; i < kPerProducer; ++i)
            while (!queue.post({id, i, double(i)})) std::this_thread::yield();
        producersDone.fetch_add(1);
    };
    std::thread a(producer, 1), b(producer, 2);
    int next[3] = {0, 0, 0};
    FromUIMessage m{};
    int received = 0;
    while (received < 2 * kPerProducer) {
        if (!queue.take(m)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(m.type == 1 || m.type == 2);
        ASSERT_EQ(m.index, next[m.type]) << "producer " << m.type;
        ++next[m.type];
        ++received;
    }
    a.join();
    b.join();
    EXPECT_FALSE(queue.take(m));
    EXPECT_EQ(next[1], kPerProducer);
    EXPECT_EQ(next[2], kPerProducer);
}

}  // namespace
