#pragma once
// Checks of the calling thread at the entry points, compiled in where ZELVO_THREAD_CHECKS is on
// (every build but CMake's Release and MinSizeRel types, and every build the Makefile makes unless
// THREAD_CHECKS=0; see the top CMakeLists.txt). Elsewhere the macros compile to nothing.
//
// A thread takes its roles when the host first calls on it: the parameters object's initialisation,
// chunk calls and idle make their thread a main thread, the GUI object's calls a GUI thread, and a
// render call makes its thread the audio thread for as long as it runs (a host may render offline on
// a thread it also uses for other work). One thread may hold several roles: a host may run its main
// and GUI work on one thread, and a test does everything on one.
//
//   ZELVO_THREAD_ROLE(Main)                  this thread takes a role (host entry points)
//   ZELVO_RENDER_SCOPE(busyFlag, "where")    a render call: the audio thread until the scope ends; two
//                                            threads inside one instance's render at once fail
//   ZELVO_EXPECT_THREAD(Gui, "where")        the caller holds the role, once the host has given that
//                                            role to some thread (before, nothing is known)
//   ZELVO_EXPECT_NOT_AUDIO("where")          never from inside a render call (no I/O, locks, events)
//
// A failed check names the entry point and the calling thread's roles on stderr, then aborts.
#include <atomic>

#include "ZelvoThreadChecks.h"

namespace threadcheck {

enum class Role : unsigned { Main = 1, Gui = 2, Audio = 4 };

// [any thread] The calling thread takes the role (Audio only through RenderScope).
void take(Role role);
// [any thread] Whether the calling thread holds the role; whether some thread has taken it.
bool holds(Role role);
bool isSetUp(Role role);
// [any thread] The checks: abort with a message when they fail.
void expect(Role role, const char* where);
void expectNotAudio(const char* where);
// Writes the failure to stderr and aborts.
[[noreturn]] void fail(const char* where, const char* what);
// Forgets which roles were set up (the calling thread's own roles too); for tests.
void resetForTests();

// The length of one render call: its thread is the audio thread meanwhile. busy is the instance's own
// flag: a second thread entering while it is set, or the same thread re-entering, fails.
class RenderScope {
public:
    RenderScope(std::atomic<bool>& busy, const char* where);
    ~RenderScope();
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    std::atomic<bool>& busy_;
};

}  // namespace threadcheck

#if ZELVO_THREAD_CHECKS
#define ZELVO_THREAD_CHECK_CAT2(a, b) a##b
#define ZELVO_THREAD_CHECK_CAT(a, b) ZELVO_THREAD_CHECK_CAT2(a, b)
#define ZELVO_THREAD_ROLE(role) ::threadcheck::take(::threadcheck::Role::role)
#define ZELVO_RENDER_SCOPE(busy, where) ::threadcheck::RenderScope ZELVO_THREAD_CHECK_CAT(renderScope_, __LINE__)(busy, where)
#define ZELVO_EXPECT_THREAD(role, where) ::threadcheck::expect(::threadcheck::Role::role, where)
#define ZELVO_EXPECT_NOT_AUDIO(where) ::threadcheck::expectNotAudio(where)
#else
#define ZELVO_THREAD_ROLE(role) ((void)0)
#define ZELVO_RENDER_SCOPE(busy, where) ((void)0)
#define ZELVO_EXPECT_THREAD(role, where) ((void)0)
#define ZELVO_EXPECT_NOT_AUDIO(where) ((void)0)
#endif
