#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CFrame.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/os/ThreadCheck.h"

namespace {

using Role = IdleScheduler::Role;

// A view that logs its idle calls and asks for them while `asking`.
struct IdleView : CView {
    IdleView(std::vector<std::string>& log, std::string name) : CView(CRect(0, 0, 10, 10)), log(log), name(std::move(name)) {}
    void onIdle() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

// Test clock for the scheduler's timers, given back also when an assertion ends the test.
struct TestClock {
    int64_t now = 1000;
    TestClock() { IdleScheduler::setTestClock(&now); }
    ~TestClock() { IdleScheduler::setTestClock(nullptr); }
};

// Two offscreen frames, each with one view that asks for idle calls and one queue entry owned by a
// child view; a timer besides. Everything removes itself at the end.
struct TwoFrames {
    std::vector<std::string> log;
    IdleScheduler& s = IdleScheduler::gui();
    CFrame* a = new CFrame(CRect(0, 0, 40, 40));
    CFrame* b = new CFrame(CRect(0, 0, 40, 40));
    IdleView* viewA = new IdleView(log, "view A");
    IdleView* viewB = new IdleView(log, "view B");
    std::vector<IdleScheduler::Id> ids;
    TwoFrames() {
        a->addView(viewA);
        b->addView(viewB);
        viewA->setWantsIdle(true);
        viewB->setWantsIdle(true);
        ids.push_back(s.addFrameTask(Role::Queue, viewA, [this] { log.push_back("queue A"); }));
        ids.push_back(s.addFrameTask(Role::Queue, viewB, [this] { log.push_back("queue B"); }));
        ids.push_back(s.addTimer(50, [this] { log.push_back("timer"); }));
    }
    ~TwoFrames() {
        for (auto id : ids) s.remove(id);
        a->forget();
        b->forget();
    }
};

TEST(IdleScheduler, AFramePassRunsDueTimersThenItsQueuesThenItsViews) {
    TestClock clock;
    TwoFrames f;
    struct Case {
        const char* what;
        int64_t advanceMs;
        bool frameA;  // a's idle pass; otherwise the host's idle without a frame
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no timer due yet", 10, true, {"queue A", "view A"}},
        {"the timer is due: first, whichever pass", 40, true, {"timer", "queue A", "view A"}},
        {"not again within its period", 49, true, {"queue A", "view A"}},
        {"the host's idle runs only timers", 1, false, {"timer"}},
        {"and nothing of a frame when none is due", 10, false, {}},
    };
    for (const Case& c : cases) {
        f.log.clear();
        clock.now += c.advanceMs;
        if (c.frameA) f.a->idle();
        else IdleScheduler::gui().runPass();
        EXPECT_EQ(f.log, c.expected) << c.what;
    }
    // A view that stops asking, or leaves its frame, is not called; its frame's queue still runs.
    f.log.clear();
    f.viewA->setWantsIdle(false);
    f.a->idle();
    EXPECT_EQ(f.log, (std::vector<std::string>{"queue A"}));
    f.log.clear();
    f.b->idle();
    EXPECT_EQ(f.log, (std::vector<std::string>{"queue B", "view B"}));
    f.log.clear();
    f.b->removeView(f.viewB, false);
    f.b->idle();
    EXPECT_TRUE(f.log.empty()) << "a queue whose owner left the frame waits until it is back";
    f.b->addView(f.viewB);
}

TEST(IdleScheduler, TasksMayRemoveThemselvesAndAddEntriesDuringAPass) {
    TestClock clock;
    IdleScheduler& s = IdleScheduler::gui();
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 20, 20));
    auto* owner = new IdleView(log, "owner");
    frame->addView(owner);
    IdleScheduler::Id self = 0, added = 0;
    // The task's own captures must outlive its removal: the pass keeps the entry until it is over.
    std::string name = "once";
    self = s.addFrameTask(Role::Queue, owner, [&, name] {
        s.remove(self);
        log.push_back(name);
        added = s.addFrameTask(Role::Queue, owner, [&] { log.push_back("added"); });
    });
    frame->idle();
    EXPECT_EQ(log, (std::vector<std::string>{"once"})) << "an entry added during a pass waits for the next";
    log.clear();
    frame->idle();
    EXPECT_EQ(log, (std::vector<std::string>{"added"}));
    s.remove(added);
    frame->idle();
    EXPECT_EQ(s.count(Role::Queue), 0u);
    frame->forget();
}

TEST(IdleScheduler, ToolkitTimersAreEntriesOfTheListAndAFrameRemovesItsViewEntry) {
    TestClock clock;
    IdleScheduler& s = IdleScheduler::gui();
    const std::size_t timers = s.count(Role::Timer), views = s.count(Role::View);
    auto* frame = new CFrame(CRect(0, 0, 20, 20));
    EXPECT_EQ(s.count(Role::View), views + 1);
    int fired = 0;
    auto* t = new CVSTGUITimer([&](CVSTGUITimer*) { ++fired; }, 30, false);
    EXPECT_EQ(s.count(Role::Timer), timers + 1);
    clock.now += 30;
    frame->idle();
    EXPECT_EQ(fired, 0) << "not started";
    t->start();
    EXPECT_EQ(s.msUntilNextDue(), 30);
    clock.now += 30;
    frame->idle();
    EXPECT_EQ(fired, 1);
    t->forget();
    EXPECT_EQ(s.count(Role::Timer), timers);
    frame->forget();
    EXPECT_EQ(s.count(Role::View), views);
}

// The host may idle on another thread than its GUI thread: the timers are the host idle's only until a
// frame runs passes, and the frame's alone from then on, until it goes.
TEST(IdleScheduler, TheHostsIdleRunsTimersOnlyWhileNoFrameRunsPasses) {
    TestClock clock;
    IdleScheduler& s = IdleScheduler::gui();
    int fired = 0;
    const IdleScheduler::Id timer = s.addTimer(50, [&] { ++fired; });
    struct Case {
        const char* what;
        bool hostIdle;  // otherwise the frame's pass
        int expectedFired;
    };
    auto* frame = new CFrame(CRect(0, 0, 20, 20));
    const Case cases[] = {
        {"a frame that never ran a pass leaves the timers to the host", true, 1},
        {"the frame's first pass", false, 2},
        {"from then on the host's idle runs nothing", true, 2},
        {"and the frame's passes run them", false, 3},
    };
    for (const Case& c : cases) {
        clock.now += 50;
        if (c.hostIdle) s.runHostIdlePass();
        else frame->idle();
        EXPECT_EQ(fired, c.expectedFired) << c.what;
    }
    frame->remember();
    frame->close();
    clock.now += 50;
    EXPECT_EQ(s.runHostIdlePass(), 1) << "a closed frame, still referenced: the host's idle takes the timers back";
    frame->idle();
    clock.now += 50;
    EXPECT_EQ(s.runHostIdlePass(), 0) << "its passes again";
    frame->forget();
    frame->forget();
    clock.now += 50;
    EXPECT_EQ(s.runHostIdlePass(), 1) << "the frame went";
    EXPECT_EQ(fired, 5);
    s.remove(timer);
}

// The moment an editor opens, the host's idle on its own thread may still be in a pass: a pass another
// thread would start meanwhile runs nothing.
TEST(IdleScheduler, OneThreadAtATimeRunsPasses) {
    TestClock clock;
    IdleScheduler& s = IdleScheduler::gui();
    int before = 0, after = 0, ranElsewhere = -1;
    std::thread::id afterRanOn;
    const IdleScheduler::Id first = s.addTimer(10, [&] { ++before; });
    const IdleScheduler::Id outer = s.addTimer(10, [&] {
        std::thread([&] { ranElsewhere = s.runPass(); }).join();
    });
    // Due as well, but listed after the task that starts the other thread's pass.
    const IdleScheduler::Id last = s.addTimer(10, [&] {
        ++after;
        afterRanOn = std::this_thread::get_id();
    });
    clock.now += 10;
    EXPECT_EQ(s.runPass(), 3);
    EXPECT_EQ(ranElsewhere, 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(afterRanOn, std::this_thread::get_id()) << "each due timer ran once, on this thread";
    s.remove(outer);
    clock.now += 10;
    std::thread([&] { ranElsewhere = s.runPass(); }).join();
    EXPECT_EQ(ranElsewhere, 2) << "between passes another thread may run one";
    s.remove(first);
    s.remove(last);
}

TEST(IdleScheduler, AFramePassOffTheGuiThreadFailsTheThreadCheckOfDebugBuilds) {
    auto* frame = new CFrame(CRect(0, 0, 20, 20));
    threadcheck::resetForTests();
    threadcheck::take(threadcheck::Role::Gui);  // as the host's first call on the GUI object does
    frame->idle();
#if ZELVO_THREAD_CHECKS
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([frame] { frame->idle(); }).join(), "CFrame::idle runs on the GUI thread only");
#endif
    threadcheck::resetForTests();
    frame->forget();
#if !ZELVO_THREAD_CHECKS
    GTEST_SKIP() << "thread checks are compiled out of this build";
#endif
}

}  // namespace
