// The idle-worker queue: one worker per tick in arrival order, countdowns, chains, the wants-idle state
// and the locate-preset highlight.
#include <gtest/gtest.h>

#include <thread>

#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "library/BrowserIdleWorkers.h"
#include "library/IdleWorkerBase.h"
#include "library/IdleWorkerQueue.h"

namespace {

// Drives the idle queue by calling onIdle by hand, one call per tick, and reads the outcome from
// records kept outside it. Workers are handed over as raw pointers and the queue deletes them, so
// NamedWorker logs its name once when it runs and again when it is destroyed. The log is declared
// before the queue in each test because workers still queued write to it from the queue's
// destructor. Later tests cover the wants-idle state, the highlight countdown, enqueueing from
// inside a run, and workers that publish events.
struct Log {
    std::vector<std::string> runs;
    std::vector<std::string> released;
};

class NamedWorker : public IdleWorkerBase {
public:
    NamedWorker(Log& log, std::string name, int32_t countdown = 0)
        : IdleWorkerBase(countdown), log_(log), name_(std::move(name)) {}
    ~NamedWorker() override { log_.released.push_back(name_); }
    void run() override { log_.runs.push_back(name_); }
private:
    Log& log_;
    std::string name_;
};

TEST(IdleWorkerQueue, OneWorkerPerTickInArrivalOrder) {
    Log log;
    IdleWorkerQueue queue;
    queue.enqueue(new NamedWorker(log, "a"));
    queue.enqueue(new NamedWorker(log, "b"));
    queue.onIdle();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"a"}));
    // The worker is already deleted when onIdle returns, while "b" is untouched.
    EXPECT_EQ(log.released, (std::vector<std::string>{"a"}));
    queue.onIdle();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"a", "b"}));
}

TEST(IdleWorkerQueue, CountdownSkipsTicksAndLetsOthersPass) {
    Log log;
    IdleWorkerQueue queue;
    // A countdown of 5 uses up five ticks, so the run comes on the sixth.
    queue.enqueue(new NamedWorker(log, "late", 5));
    for (int tick = 1; tick <= 5; ++tick) {
        queue.onIdle();
        EXPECT_TRUE(log.runs.empty()) << "tick " << tick;
    }
    queue.onIdle();  // the sixth tick
    EXPECT_EQ(log.runs, (std::vector<std::string>{"late"}));

    // A waiting worker goes to the end of the queue; the one behind it runs on the next tick.
    log.runs.clear();
    // The first tick is spent on "wait", which counts from 1 to 0 and moves behind "now". The
    // second tick runs "now" and the third runs "wait".
    queue.enqueue(new NamedWorker(log, "wait", 1));
    queue.enqueue(new NamedWorker(log, "now"));
    queue.onIdle();
    EXPECT_TRUE(log.runs.empty());
    queue.onIdle();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"now"}));
    queue.onIdle();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"now", "wait"}));
}

TEST(IdleWorkerQueue, ChainRunsInOneTickAndEachIsReleasedAfterItsRun) {
    Log log;
    IdleWorkerQueue queue;
    auto* first = new NamedWorker(log, "first");
    // Both calls go to first, and the later one adds behind "second" instead of replacing it. Only
    // the head is enqueued.
    first->chain(new NamedWorker(log, "second"));
    first->chain(new NamedWorker(log, "third"));
    queue.enqueue(first);
    queue.onIdle();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(log.released, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(IdleWorkerQueue, WantsIdleFollowsTheQueueAndTheHighlight) {
    Log log;
    IdleWorkerQueue queue;
    std::vector<bool> switches;
    // The handler hears changes only: the list ends as true, false although idle was still wanted
    // after the tick that ran the worker.
    queue.setWantsIdleHandler([&](bool on) { switches.push_back(on); });
    std::thread worker([&] { queue.enqueue(new NamedWorker(log, "x")); });
    // Joining before the checks keeps the test from reading switches while the other thread may
    // still write to it.
    worker.join();
    EXPECT_TRUE(queue.wantsIdle());
    queue.onIdle();  // runs x
    EXPECT_TRUE(queue.wantsIdle());
    queue.onIdle();  // finds the list empty
    EXPECT_FALSE(queue.wantsIdle());
    EXPECT_EQ(switches, (std::vector<bool>{true, false}));

    // A locate request keeps idle on for six ticks with the control at 0; ticks with the control
    // showing the highlight do not count.
    float control = 1.0f;
    int relayouts = 0;
    // The hook captures control by reference, so assigning to the variable changes what the queue
    // sees on the next tick.
    queue.setHighlightHooks([&] { return control; }, [&] { ++relayouts; });
    queue.startHighlight(6);
    for (int i = 0; i < 3; ++i) queue.onIdle();
    EXPECT_EQ(queue.highlightSteps, 6);
    control = 0.0f;
    // Five counted ticks leave one of the six to go, so no relayout has happened yet. The sixth
    // triggers it once and ends the highlight, and one more tick turns idle off.
    for (int i = 0; i < 5; ++i) queue.onIdle();
    EXPECT_TRUE(queue.wantsIdle());
    EXPECT_EQ(relayouts, 0);
    queue.onIdle();  // sixth counted step
    EXPECT_EQ(relayouts, 1);
    EXPECT_FALSE(queue.highlightPending);
    queue.onIdle();
    EXPECT_FALSE(queue.wantsIdle());
}

// Calls enqueue while onIdle is still running it, so a queue holding a plain mutex across run()
// would deadlock here.
class EnqueueingWorker : public IdleWorkerBase {
public:
    EnqueueingWorker(IdleWorkerQueue& queue, Log& log) : queue_(queue), log_(log) {}
    void run() override { queue_.enqueue(new NamedWorker(log_, "follow-up")); }
private:
    IdleWorkerQueue& queue_;
    Log& log_;
};

TEST(IdleWorkerQueue, WorkerMayEnqueueAndClearReleasesTheRest) {
    Log log;
    {
        // The inner scope destroys the queue before the log, so the releases can be checked
        // afterwards.
        IdleWorkerQueue queue;
        queue.enqueue(new EnqueueingWorker(queue, log));
        queue.onIdle();
        // The follow-up was added during the tick but not run in it, so it is the one worker left.
        EXPECT_EQ(queue.size(), 1u);
        auto* chained = new NamedWorker(log, "never");
        chained->chain(new NamedWorker(log, "never-chained"));
        queue.enqueue(chained);
    }  // the queue goes away with workers still queued
    EXPECT_TRUE(log.runs.empty());
    // The three are "follow-up", "never" and "never-chained": a chained worker is released with
    // its head even if neither ran. EnqueueingWorker does not log its own release.
    EXPECT_EQ(log.released.size(), 3u);
}

}  // namespace


namespace {

// Stores the type of each event received, but reads the flag only after checking the type, since
// the cast is valid for that event alone.
class EventLog : public IEventProcessor {
public:
    void process(IEvent* event) override {
        ids.push_back(event->getType());
        if (event->getType() == EventIds::HighlightLoadedPreset)
            flags.push_back(static_cast<HighlightLoadedPresetEvent*>(event)->highlight);
    }
    std::vector<int32_t> ids;
    std::vector<bool> flags;
};

TEST(IdleWorkerQueue, BrowserWorkersPublishOnTheirTurn) {
    EventBus bus;
    EventLog log;
    // One log takes both event types, so its ids show their order relative to each other.
    bus.subscribe(EventIds::ReloadChunk, &log);
    bus.subscribe(EventIds::HighlightLoadedPreset, &log);
    IdleWorkerQueue queue;
    queue.enqueue(new AsyncReloadChunk(&bus));
    queue.enqueue(new HighlightLoadedPresetIdleWorker(&bus));
    EXPECT_TRUE(log.ids.empty());  // nothing runs before the GUI thread's idle
    queue.onIdle();
    EXPECT_EQ(log.ids, (std::vector<int32_t>{EventIds::ReloadChunk}));
    queue.onIdle();
    EXPECT_EQ(log.ids, (std::vector<int32_t>{EventIds::ReloadChunk, EventIds::HighlightLoadedPreset}));
    // There is one flag because the reload event adds none, and the worker publishes the highlight
    // as off.
    EXPECT_EQ(log.flags, (std::vector<bool>{false}));
}

}  // namespace
