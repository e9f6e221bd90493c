/*
 * Tests the checks that tie entry points to the thread roles main, GUI and audio. A table pairs
 * the roles taken by the calling thread with the place a check runs from and the message it should
 * die with, if any. A second test covers RenderScope, which gives its thread the audio role and
 * refuses a second render on the same flag. Failed checks end the process, so they run as death
 * tests in a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/ThreadCheck.h"

namespace {

using threadcheck::Role;

enum class Where { Caller, Worker, InsideRender };
enum class Check { Gui, Main, NotAudio };

struct Case {
    const char* what;
    bool main, gui;  // roles the calling thread took, as the host's first calls give them
    Where where;
    Check check;
    const char* death;  // the message of the failed check, or null when the check passes
};

void runCase(const Case& c) {
    // Roles outlive a case, so those of the row before must go first.
    threadcheck::resetForTests();
    if (c.main) threadcheck::take(Role::Main);
    if (c.gui) threadcheck::take(Role::Gui);
    auto check = [&c] {
        switch (c.check) {
            case Check::Gui: threadcheck::expect(Role::Gui, "the entry point"); break;
            case Check::Main: threadcheck::expect(Role::Main, "the entry point"); break;
            case Check::NotAudio: threadcheck::expectNotAudio("the entry point"); break;
        }
    };
    std::atomic<bool> rendering{false};
    switch (c.where) {
        case Where::Caller: check(); break;
        // The roles were taken by the calling thread, so this one holds none of them. Joining here
        // also keeps the captured c valid.
        case Where::Worker: std::thread(check).join(); break;
        case Where::InsideRender: {
            // The scope lives until the break leaves this block, so check() runs while the thread
            // holds the audio role.
            threadcheck::RenderScope scope(rendering, "render");
            check();
            break;
        }
    }
}

TEST(ThreadCheck, EntryPointsAssertTheRolesTheHostGaveTheCallingThread) {
    // The child starts the test binary afresh instead of only forking, which matters because these
    // cases create threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"no role set up yet: nothing is known", false, false, Where::Worker, Check::Gui, nullptr},
        {"the GUI thread itself", false, true, Where::Caller, Check::Gui, nullptr},
        {"a worker thread calling GUI code", false, true, Where::Worker, Check::Gui, "the entry point runs on the GUI thread only"},
        {"a worker thread calling main-thread code", true, false, Where::Worker, Check::Main, "runs on the host's main thread only"},
        {"one thread may be main and GUI", true, true, Where::Caller, Check::Main, nullptr},
        {"an offline render on the GUI thread", false, true, Where::InsideRender, Check::Gui, nullptr},
        {"I/O or events from inside a render call", true, true, Where::InsideRender, Check::NotAudio, "must not run inside a render call"},
        {"I/O from a worker thread", true, true, Where::Worker, Check::NotAudio, nullptr},
        {"I/O on the thread that rendered, after the call", true, true, Where::Caller, Check::NotAudio, nullptr},
    };
    // Rows with a message run in the child, so the roles they take never reach this process; the
    // others run right here.
    for (const Case& c : cases) {
        if (c.death) EXPECT_DEATH(runCase(c), c.death) << c.what;
        else runCase(c);
    }
    threadcheck::resetForTests();
}

TEST(ThreadCheck, OneRenderCallOfAnInstanceAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::atomic<bool> rendering{false};
    {
        threadcheck::RenderScope first(rendering, "render");
        EXPECT_TRUE(threadcheck::holds(Role::Audio));
        EXPECT_DEATH(threadcheck::RenderScope again(rendering, "render"), "render entered while another render call of the instance runs")
            << "re-entered from inside itself";
        // The failed check ends the whole child process from the second thread, so the join is not
        // expected to return.
        EXPECT_DEATH(std::thread([&] { threadcheck::RenderScope second(rendering, "render"); }).join(), "another render call")
            << "a second thread at once";
    }
    EXPECT_FALSE(threadcheck::holds(Role::Audio)) << "the audio role ends with the call";
    std::thread([&] { threadcheck::RenderScope later(rendering, "render"); }).join();  // another thread afterwards is fine
    {
        // Each instance has its own flag, so nested scopes on one thread do not collide; the rule
        // is per instance, not per thread.
        std::atomic<bool> other{false};
        threadcheck::RenderScope a(rendering, "render");
        threadcheck::RenderScope b(other, "render");  // two instances on one thread (a host's offline mixdown)
    }
    // Leaves no role behind for tests that run later in this process.
    threadcheck::resetForTests();
}

}  // namespace
