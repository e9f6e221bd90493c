#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "core/MessageQueue.h"
#include "core/ParameterMailbox.h"
#include "core/UIMessages.h"
#include "instance/PluginBase.h"
#include "support/TempDir.h"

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
// Kept out of line: inlined into a caller, the free() would meet a pointer that came from the call to
// operator new (which is not inlined), and GCC would take the pair for a mismatched deallocation.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

// Producers flood the box while the consumer drains it: nothing allocates, and after the last
// drain every parameter holds the last value posted for it.
TEST(ParameterMailbox, FloodCoalescesToTheLastValueWithoutAllocating) {
    ParameterMailbox box;
    std::vector<float> applied(ParameterMailbox::kSlots, -1.0f);
    constexpr int kPosts = 200000;
    std::atomic<int> done{0};
    auto producer = [&](int first) {
        AllocationCounter counter;
        for (int i = 0; i < kPosts; ++i) box.post(first + i % 300, float(i));
        EXPECT_EQ(counter.count(), 0);
        done.fetch_add(1);
    };
    std::thread a(producer, 0), b(producer, 400);   // parameters 0-299 and 400-699
    while (done.load() < 2) box.drain([&](int index, float v) { applied[size_t(index)] = v; });
    a.join();
    b.join();
    box.drain([&](int index, float v) { applied[size_t(index)] = v; });
    for (int k = 0; k < 300; ++k) {
        const float last = float((kPosts - 1) - (kPosts - 1 - k) % 300);   // the last i with i % 300 == k
        ASSERT_EQ(applied[size_t(k)], last) << k;
        ASSERT_EQ(applied[size_t(400 + k)], last) << 400 + k;
    }
    EXPECT_EQ(applied[350], -1.0f);
    EXPECT_EQ(box.drain([](int, float) {}), 0) << "drained empty";
}

// Floods far beyond the queues' 4096 records: editor edits (FromUI) keep their last values,
// engine values coalesce, and an open editor that missed notices is told to read every value.
TEST(ParameterMailbox, CoreFloodsKeepTheLastValueAndResyncTheEditor) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    ASSERT_TRUE(core.postFromUI({FromUIType::EditorOpen, 0, 1.0}));
    core.beginBlock();
    ASSERT_TRUE(core.isGuiActive());
    PluginBase::ToUI notice{};
    while (core.takeToUI(notice)) {}

    constexpr int kVolume = P::volume, kEqBand = P::eq_band, kFlood = 20000;
    for (int i = 1; i <= kFlood; ++i) {
        ASSERT_TRUE(core.postFromUI({FromUIType::SetParameter, kVolume, double(i) / kFlood}));
        core.setParameter(kEqBand, float(i) / kFlood * 0.5f, true);
    }
    core.beginBlock();
    EXPECT_FLOAT_EQ(core.getParameter(kVolume), 1.0f) << "the editor's last edit";
    EXPECT_FLOAT_EQ(core.getParameterInfo(kVolume)->value, 1.0f);
    EXPECT_FLOAT_EQ(core.getParameter(kEqBand), 0.5f);

    int notices = 0;
    while (core.takeToUI(notice)) ++notices;
    EXPECT_LE(notices, 4096);
    EXPECT_NE(notice.type, ToUIType::AllParametersChanged) << "no room for it yet";
    core.runIdleTasks();
    ASSERT_TRUE(core.takeToUI(notice));
    EXPECT_EQ(notice.type, ToUIType::AllParametersChanged) << "the editor reads every value again";
    EXPECT_FALSE(core.takeToUI(notice));
    // Single notices flow again afterwards.
    core.setParameter(kEqBand, 0.25f, true);
    ASSERT_TRUE(core.takeToUI(notice));
    EXPECT_EQ(notice.type, ToUIType::ParameterChanged);
}

}  // namespace
