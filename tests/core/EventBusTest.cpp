/*
 * Checks the order in which an event bus calls its processors and how it behaves when they change
 * it from inside a call. Recorders append their name and the event id to a shared log, so one
 * comparison covers both who was called and in which order. Their optional actions subscribe,
 * unsubscribe, publish, delete or throw in the middle of a publish.
 */
#include "core/EventBus.h"
#include "core/EventTemplates.h"
#include "platform/os/ThreadCheck.h"

#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A processor that logs "name:id" and then runs an optional action.
class Recorder : public IEventProcessor {
public:
    Recorder(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void process(IEvent* e) override {
        log.push_back(name + ":" + std::to_string(e->getType()));
        // The log entry comes first, so it stands before anything a nested publish adds. Nothing
        // may touch the object after the action, which may have deleted it.
        if (action) action(e);
    }
    std::string name;
    Log& log;
    std::function<void(IEvent*)> action;
};

// The id is a template argument because the event type carries it that way. The event lives on the
// stack, valid only until publish() returns.
template <int N>
void publish(EventBus& bus) {
    NoParamEvent<N> e;
    bus.publish(&e);
}

TEST(EventBus, CallsInSubscriptionOrderAndIgnoresASecondSubscription) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log), c("C", log);
    bus.subscribe(5, &a);
    bus.subscribe(5, &b);
    bus.subscribe(5, &a);  // no effect
    bus.subscribe(5, &c);
    bus.subscribe(6, &a);
    publish<5>(bus);
    EXPECT_EQ(log, (Log{"A:5", "B:5", "C:5"}));
    log.clear();
    publish<6>(bus);
    EXPECT_EQ(log, (Log{"A:6"}));
}

TEST(EventBus, UnsubscribeRemovesOnePairAndResubscribingGoesLast) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log);
    bus.subscribe(1, &a);
    bus.subscribe(1, &b);
    bus.subscribe(2, &a);
    bus.unsubscribe(1, &a);
    bus.unsubscribe(1, &a);  // absent: nothing happens
    publish<1>(bus);
    publish<2>(bus);
    EXPECT_EQ(log, (Log{"B:1", "A:2"}));
    log.clear();
    bus.subscribe(1, &a);
    publish<1>(bus);
    EXPECT_EQ(log, (Log{"B:1", "A:1"}));
}

TEST(EventBus, UnsubscribeAllRemovesEveryEntryOfTheProcessor) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log);
    for (int id = 0; id < 48; ++id) bus.subscribe(id, &a);
    bus.subscribe(7, &b);
    bus.unsubscribeAll(&a);
    // Checks every id, since b shares id 7 with a and must be the only entry left.
    for (int id = 0; id < 48; ++id) EXPECT_EQ(bus.subscriberCount(id), id == 7 ? 1u : 0u);
    publish<7>(bus);
    publish<0>(bus);
    EXPECT_EQ(log, (Log{"B:7"}));
}

TEST(EventBus, PublishingWithoutSubscribersOrOutsideTheCatalogueDoesNothing) {
    EventBus bus;
    Log log;
    Recorder a("A", log);
    // An id far outside the usual ones can still be subscribed to and is delivered; -4 and 3
    // simply have no subscribers.
    bus.subscribe(1000, &a);
    publish<3>(bus);
    publish<-4>(bus);
    publish<1000>(bus);
    bus.publish(nullptr);
    EXPECT_EQ(log, (Log{"A:1000"}));
}

TEST(EventBus, PublishingFromInsideARenderCallFailsTheThreadCheckOfDebugBuilds) {
    EventBus bus;
    Log log;
    Recorder a("A", log);
    bus.subscribe(1000, &a);
    std::atomic<bool> rendering{false};
    auto publishWhileRendering = [&] {
        // Marks this thread as being inside a render call until the lambda returns, which is the
        // state the check in publish() looks for.
        threadcheck::RenderScope render(rendering, "render");
        publish<1000>(bus);
    };
#if ZELVO_THREAD_CHECKS
    // This style runs the death test in a freshly started process instead of a bare fork, which is
    // more reliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(publishWhileRendering(), "EventBus::publish must not run inside a render call");
    EXPECT_TRUE(log.empty());
#else
    publishWhileRendering();  // compiled out of release builds
    EXPECT_EQ(log, (Log{"A:1000"}));
    log.clear();
#endif
    publish<1000>(bus);
    EXPECT_EQ(log, (Log{"A:1000"})) << "after the render call the thread publishes again";
    threadcheck::resetForTests();
}

TEST(EventBus, ProcessorAddedDuringPublishIsCalledLastInTheSamePublish) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log), c("C", log), d("D", log);
    bus.subscribe(4, &a);
    bus.subscribe(4, &b);
    bus.subscribe(4, &c);
    // Subscribing appends to the list being walked, so the walk has to notice entries added after
    // it began.
    b.action = [&](IEvent*) { bus.subscribe(4, &d); };
    publish<4>(bus);
    EXPECT_EQ(log, (Log{"A:4", "B:4", "C:4", "D:4"}));
}

TEST(EventBus, NestedPublishRunsToCompletionFirst) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log), x("X", log), y("Y", log);
    bus.subscribe(1, &a);
    bus.subscribe(1, &b);
    bus.subscribe(2, &x);
    bus.subscribe(2, &y);
    // The inner publish has a walk of its own; the outer one must resume at b afterwards.
    a.action = [&](IEvent*) { publish<2>(bus); };
    publish<1>(bus);
    EXPECT_EQ(log, (Log{"A:1", "X:2", "Y:2", "B:1"}));
}

// Removal while a publish walks: the processor being called, one not yet reached, and the one that follows
// the id's last entry in the map (the next id) must all be safe.
TEST(EventBus, UnsubscribingDuringPublishKeepsTheWalkIntact) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log), c("C", log), next("N", log);
    bus.subscribe(3, &a);
    bus.subscribe(3, &b);
    bus.subscribe(3, &c);
    bus.subscribe(4, &next);
    a.action = [&](IEvent*) {
        bus.unsubscribeAll(&a);  // itself
        bus.unsubscribe(3, &b);  // not yet reached: not called
        bus.unsubscribeAll(&next);  // the first entry of the next id
    };
    publish<3>(bus);
    EXPECT_EQ(log, (Log{"A:3", "C:3"}));
    // Only c remains under id 3, which the second round of publishing confirms.
    EXPECT_EQ(bus.subscriberCount(3), 1u);
    log.clear();
    publish<3>(bus);
    publish<4>(bus);
    EXPECT_EQ(log, (Log{"C:3"}));
}

TEST(EventBus, ProcessorThatRemovesEveryoneAndDiesInProcessIsSafe) {
    EventBus bus;
    Log log;
    // Allocated on the heap because it deletes itself during its own call.
    auto* victim = new Recorder("V", log);
    Recorder last("L", log);
    bus.subscribe(9, victim);
    bus.subscribe(9, &last);
    victim->action = [&](IEvent*) {
        bus.unsubscribeAll(victim);
        bus.unsubscribeAll(&last);
        // Has to be the last statement, as it also destroys the action that is running.
        delete victim;  // gone before the walk continues
    };
    publish<9>(bus);
    EXPECT_EQ(log, (Log{"V:9"}));
    EXPECT_EQ(bus.subscriberCount(9), 0u);
}

TEST(EventBus, ExceptionStopsTheWalkAndLeavesTheBusUsable) {
    EventBus bus;
    Log log;
    Recorder a("A", log), b("B", log);
    bus.subscribe(1, &a);
    bus.subscribe(1, &b);
    a.action = [&](IEvent*) {
        // Removing itself before throwing leaves a changed list behind an unfinished walk; the
        // next publish must still reach b.
        bus.unsubscribe(1, &a);
        throw std::runtime_error("listener failed");
    };
    EXPECT_THROW(publish<1>(bus), std::runtime_error);
    EXPECT_EQ(log, (Log{"A:1"}));
    log.clear();
    publish<1>(bus);
    EXPECT_EQ(log, (Log{"B:1"}));
}

}  // namespace
