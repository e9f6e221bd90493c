#include "platform/os/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace threadcheck {
namespace {
// Roles given to some thread so far, and the calling thread's own.
std::atomic<unsigned> setUp{0};
// Static TLS even inside the plug-in that a host dlopens: dynamic TLS blocks of a loaded library are
// what the leak checker's thread walk trips over at exit, and two words fit the loader's reserve.
[[gnu::tls_model("initial-exec")]] thread_local unsigned ownRoles = 0;
[[gnu::tls_model("initial-exec")]] thread_local int renderDepth = 0;

unsigned bit(Role role) { return unsigned(role); }

std::string rolesOfCaller() {
    std::string text;
    if (ownRoles & bit(Role::Main)) text += " main";
    if (ownRoles & bit(Role::Gui)) text += " GUI";
    if (renderDepth > 0) text += " audio";
    return text.empty() ? " none (a thread the host never called on)" : text;
}
}  // namespace

void take(Role role) {
    if (role == Role::Audio) return;
    ownRoles |= bit(role);
    setUp.fetch_or(bit(role), std::memory_order_relaxed);
}

bool holds(Role role) { return role == Role::Audio ? renderDepth > 0 : (ownRoles & bit(role)) != 0; }

bool isSetUp(Role role) { return (setUp.load(std::memory_order_relaxed) & bit(role)) != 0; }

void fail(const char* where, const char* what) {
    std::fprintf(stderr, "thread check failed: %s %s; the calling thread's roles:%s\n", where ? where : "?", what,
                 rolesOfCaller().c_str());
    std::fflush(stderr);
    std::abort();
}

void expect(Role role, const char* where) {
    if (!isSetUp(role) || holds(role)) return;
    fail(where, role == Role::Main ? "runs on the host's main thread only" : role == Role::Gui ? "runs on the GUI thread only" : "runs on the audio thread only");
}

void expectNotAudio(const char* where) {
    if (renderDepth > 0) fail(where, "must not run inside a render call (the audio thread)");
}

void resetForTests() {
    setUp.store(0);
    ownRoles = 0;
    renderDepth = 0;
}

RenderScope::RenderScope(std::atomic<bool>& busy, const char* where) : busy_(busy) {
    if (busy_.exchange(true, std::memory_order_acquire)) fail(where, "entered while another render call of the instance runs");
    ++renderDepth;
    setUp.fetch_or(bit(Role::Audio), std::memory_order_relaxed);
}

RenderScope::~RenderScope() {
    --renderDepth;
    busy_.store(false, std::memory_order_release);
}

}  // namespace threadcheck
