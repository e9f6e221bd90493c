/*
 * Wraps one entry of the GUI idle scheduler in a reference-counted object. The constructor
 * registers a lambda that runs the callback, and the other members pass the stored entry id to the
 * scheduler, which holds the running state.
 */
#include "platform/gui/CVSTGUITimer.h"

#include "platform/gui/IdleScheduler.h"

CVSTGUITimer::CVSTGUITimer(Callback callback, uint32_t intervalMs, bool doStart) : cb(std::move(callback)), interval(intervalMs ? intervalMs : 1) {
    entry = IdleScheduler::gui().addTimer(interval, [this] {
        // The callback may stop the timer or drop the last other reference to it.
        remember();
        if (cb) cb(this);
        forget();
    }, doStart);
}

// The entry's lambda captures this, so the entry must be gone before the object is.
CVSTGUITimer::~CVSTGUITimer() { IdleScheduler::gui().remove(entry); }

bool CVSTGUITimer::start() {
    IdleScheduler::gui().startTimer(entry);
    return true;
}

bool CVSTGUITimer::stop() {
    if (!isRunning()) return false;
    IdleScheduler::gui().stopTimer(entry);
    return true;
}

bool CVSTGUITimer::isRunning() const { return IdleScheduler::gui().isTimerRunning(entry); }

void CVSTGUITimer::setFireTime(uint32_t ms) {
    // An interval of 0 becomes 1 ms, as in the constructor.
    interval = ms ? ms : 1;
    IdleScheduler::gui().setTimerInterval(entry, interval);
}

int CVSTGUITimer::fireDue() { return IdleScheduler::gui().runPass(); }

int CVSTGUITimer::msUntilNextDue() { return IdleScheduler::gui().msUntilNextDue(); }

void CVSTGUITimer::setTestClock(int64_t* p) { IdleScheduler::setTestClock(p); }
