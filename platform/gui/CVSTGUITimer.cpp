#include "platform/gui/CVSTGUITimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
std::vector<CVSTGUITimer*>& timers() { static std::vector<CVSTGUITimer*> t; return t; }
int64_t* testClock = nullptr;
int64_t nowMs() {
    if (testClock) return *testClock;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

CVSTGUITimer::CVSTGUITimer(Callback callback, uint32_t intervalMs, bool doStart) : cb(std::move(callback)), interval(intervalMs ? intervalMs : 1) {
    if (doStart) start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
    due = nowMs() + interval;
    if (!running) timers().push_back(this);
    running = true;
    return true;
}

bool CVSTGUITimer::stop() {
    if (!running) return false;
    running = false;
    auto& t = timers();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
    return true;
}

int CVSTGUITimer::fireDue() {
    int fired = 0;
    int64_t now = nowMs();
    // A callback may stop or delete timers: work from a snapshot and re-check membership.
    std::vector<CVSTGUITimer*> snapshot = timers();
    for (CVSTGUITimer* t : snapshot) {
        auto& live = timers();
        if (std::find(live.begin(), live.end(), t) == live.end() || t->due > now) continue;
        t->due = now + t->interval;
        t->remember();
        if (t->cb) t->cb(t);
        t->forget();
        ++fired;
    }
    return fired;
}

int CVSTGUITimer::msUntilNextDue() {
    int64_t now = nowMs();
    int64_t best = 1 << 30;
    for (auto* t : timers()) best = std::min(best, std::max<int64_t>(0, t->due - now));
    return int(best);
}

void CVSTGUITimer::setTestClock(int64_t* p) { testClock = p; }
