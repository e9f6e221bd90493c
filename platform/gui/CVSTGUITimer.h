#pragma once
// A repeating timer on the GUI thread: a Timer entry of the idle scheduler (see IdleScheduler.h for
// when a timer is the right way to defer work). Timers fire from the scheduler's passes: a frame's idle
// pass, the host's idle while no frame runs passes, or a test's fireDue.
#include <cstdint>
#include <functional>

#include "platform/gui/CBaseObject.h"

class CVSTGUITimer : public CBaseObject {
public:
    using Callback = std::function<void(CVSTGUITimer*)>;
    // [GUI thread] Starts at once unless doStart is false.
    CVSTGUITimer(Callback callback, uint32_t intervalMs, bool doStart = true);
    ~CVSTGUITimer() override;
    bool start();
    bool stop();
    bool isRunning() const;
    uint32_t getFireTime() const { return interval; }
    void setFireTime(uint32_t ms);

    // [GUI thread] A frame-less pass of the scheduler (tests): fires every timer whose time has come;
    // returns how many fired.
    static int fireDue();
    // Milliseconds until the next timer is due (a large number when none runs).
    static int msUntilNextDue();
    // Test clock: when set, timers read this instead of the steady clock (milliseconds).
    static void setTestClock(int64_t* nowMs);

private:
    Callback cb;
    uint32_t interval;
    uint64_t entry = 0;  // the scheduler's id
};
