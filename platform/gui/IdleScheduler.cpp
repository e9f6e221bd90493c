/*
 * Keeps timers and per-frame work in one list and runs them in passes on one thread at a time.
 * runPass claims the pass for its thread, runs the due timers, then the queue and view entries
 * whose owner the frame accepts. Tasks may change the list while it is walked: new entries are
 * appended beyond the walked range, and removed ones are only marked until the outermost pass
 * sweeps them.
 */
#include "platform/gui/IdleScheduler.h"

#include <algorithm>
#include <chrono>

#include "platform/os/ThreadCheck.h"

struct IdleScheduler::Entry {
    Id id = 0;
    Role role = Role::Timer;
    CView* owner = nullptr;  // frame tasks only; not owned
    Task task;
    uint32_t intervalMs = 1;
    // On the nowMs clock, in milliseconds; only timers use it.
    int64_t due = 0;
    bool running = true;
    bool removed = false;  // taken out during a pass; swept when the outermost pass ends
};

namespace {
int64_t* testClock = nullptr;
int64_t nowMs() {
    if (testClock) return *testClock;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void IdleScheduler::setTestClock(int64_t* p) { testClock = p; }

IdleScheduler& IdleScheduler::gui() {
    // Never destroyed: a timer that a static object owns may still leave the list at exit.
    static IdleScheduler* scheduler = new IdleScheduler;
    return *scheduler;
}

// Marked entries count as gone, so a removed timer cannot be started again before the sweep.
IdleScheduler::Entry* IdleScheduler::find(Id id) const {
    if (id == 0) return nullptr;
    for (const auto& e : entries_)
        if (e->id == id && !e->removed) return e.get();
    return nullptr;
}

IdleScheduler::Id IdleScheduler::addTimer(uint32_t intervalMs, Task task, bool start) {
    auto e = std::make_unique<Entry>();
    e->id = nextId_++;
    e->role = Role::Timer;
    e->task = std::move(task);
    e->intervalMs = intervalMs ? intervalMs : 1;
    e->running = start;
    e->due = nowMs() + e->intervalMs;
    entries_.push_back(std::move(e));
    return entries_.back()->id;
}

void IdleScheduler::startTimer(Id id) {
    if (Entry* e = find(id)) {
        e->due = nowMs() + e->intervalMs;
        e->running = true;
    }
}

void IdleScheduler::stopTimer(Id id) {
    if (Entry* e = find(id)) e->running = false;
}

bool IdleScheduler::isTimerRunning(Id id) const {
    const Entry* e = find(id);
    return e && e->running;
}

// The due time already set stays; the new period applies from the next firing or startTimer.
void IdleScheduler::setTimerInterval(Id id, uint32_t intervalMs) {
    if (Entry* e = find(id)) e->intervalMs = intervalMs ? intervalMs : 1;
}

IdleScheduler::Id IdleScheduler::addFrameTask(Role role, CView* owner, Task task) {
    auto e = std::make_unique<Entry>();
    e->id = nextId_++;
    // A Timer role would make the entry run by time and ignore its owner, so it is listed as a
    // queue step.
    e->role = role == Role::Timer ? Role::Queue : role;
    e->owner = owner;
    e->task = std::move(task);
    entries_.push_back(std::move(e));
    return entries_.back()->id;
}

void IdleScheduler::remove(Id id) {
    Entry* e = find(id);
    if (!e) return;
    e->removed = true;
    e->running = false;
    // The task may be the one running now: its function object lives until the pass is over.
    if (depth_ == 0) sweep();
}

void IdleScheduler::sweep() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }), entries_.end());
}

int IdleScheduler::runRole(Role role, const FrameMatch& frame, int64_t now) {
    int ran = 0;
    // Entries added by a task wait for the next pass; removed ones are skipped (they stay listed, marked,
    // until the outermost pass sweeps them, so indices and the running task stay valid).
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        if (e->removed || e->role != role) continue;
        if (role == Role::Timer) {
            if (!e->running || e->due > now) continue;
            // Set before the task runs, so a nested pass does not fire it again at once and the
            // task can still restart or stop its own timer. Counting from now drops missed
            // periods: due at 1000 with period 100, run at 1250, next at 1350.
            e->due = now + e->intervalMs;
        } else if (!frame || !frame(e->owner)) {
            continue;
        }
        // The task may add entries and make the vector reallocate; e stays valid because the
        // vector holds pointers to the entries.
        if (e->task) e->task();
        ++ran;
    }
    return ran;
}

int IdleScheduler::runPass(const FrameMatch& frame) {
    ZELVO_EXPECT_NOT_AUDIO("IdleScheduler::runPass");
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id idle{};
    // On failure the exchange writes the holder's id into idle. The same thread means a nested
    // pass, which goes on; another thread turns back without touching depth_ or the list.
    if (!passThread_.compare_exchange_strong(idle, self) && idle != self) return 0;
    ++depth_;
    int ran = runRole(Role::Timer, nullptr, nowMs());
    if (frame) {
        ran += runRole(Role::Queue, frame, 0);
        ran += runRole(Role::View, frame, 0);
    }
    // Sweeps while the thread still holds the pass, so that no other thread walks the list
    // meanwhile. A nested pass leaves both steps to the outer one.
    if (--depth_ == 0) {
        sweep();
        passThread_.store(std::thread::id{});
    }
    return ran;
}

int IdleScheduler::runHostIdlePass() {
    if (framesPassing_.load() > 0) return 0;
    return runPass();
}

int IdleScheduler::msUntilNextDue() const {
    const int64_t now = nowMs();
    // Stands when no timer runs; an overdue timer gives 0.
    int64_t best = 1 << 30;
    for (const auto& e : entries_)
        if (e->role == Role::Timer && e->running && !e->removed) best = std::min(best, std::max<int64_t>(0, e->due - now));
    return int(best);
}

std::size_t IdleScheduler::count(Role role) const {
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [role](const auto& e) { return e->role == role && !e->removed; }));
}
