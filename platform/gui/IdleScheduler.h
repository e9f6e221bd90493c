#pragma once
// The GUI thread's one list of deferred work. A frame's idle pass (CFrame::idle) walks it; while no
// frame runs passes (no editor open) the host's idle walks its frame-less part, so that timers keep
// running. Never both: a host may idle on another thread than its GUI thread, so once a
// frame runs passes the timers are its alone. Pick the role by what the work waits for:
//
//   Timer  waits for time: a period in milliseconds (animations, network polls, a check after a delay).
//          Runs on the first pass once due: a frame's, or the host's idle while no frame runs passes.
//          Views and toolkit objects use CVSTGUITimer; other GUI-thread objects add one here.
//   Queue  waits for another thread, or for a number of passes: work handed over to the GUI thread (the
//          browser's idle-worker queue). One step on every pass of the frame its owner view is in.
//   View   waits for the next paint: a view's own work after a change (CView::setWantsIdle, onIdle).
//          The frame adds one entry that calls its views that ask; it runs on each of the frame's passes
//          after timers and queues, so that what they changed is drawn in the same pass.
//
// Everything here is GUI-thread only (the host's idle stands in for it while no editor is open); nothing
// waits. One thread at a time runs passes: a pass that another thread would start while one runs is not
// run (the moment an editor opens, the host's idle may still be in its last pass). A task may add and
// remove entries, its own included: an entry added during a pass waits for the next one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CView;

class IdleScheduler {
public:
    enum class Role { Timer, Queue, View };
    using Task = std::function<void()>;
    using Id = uint64_t;  // 0 is no entry
    // Which owners belong to the frame whose pass runs (true: run the owner's entries).
    using FrameMatch = std::function<bool(CView* owner)>;

    // The process's list: every editor shares the host's GUI thread.
    static IdleScheduler& gui();

    // [GUI thread] A timer firing every intervalMs (at least 1), first intervalMs from now unless not started.
    Id addTimer(uint32_t intervalMs, Task task, bool start = true);
    // [GUI thread] Restarts the period from now; stops without removing.
    void startTimer(Id id);
    void stopTimer(Id id);
    bool isTimerRunning(Id id) const;
    void setTimerInterval(Id id, uint32_t intervalMs);
    // [GUI thread] A step of work for each pass of owner's frame (role Queue or View).
    Id addFrameTask(Role role, CView* owner, Task task);
    // [GUI thread] Removes an entry; a running task finishes first. Unknown ids and 0 are ignored.
    void remove(Id id);

    // [GUI thread] One pass: the due timers, then (with a frame) the frame's queues and views.
    // Returns how many tasks ran; 0, running nothing, while another thread is in a pass.
    int runPass(const FrameMatch& frame = nullptr);
    // [main thread] The host's idle: a frame-less pass while no frame runs passes; nothing otherwise.
    int runHostIdlePass();
    // [GUI thread] A frame starts running idle passes (its first), or stops (it goes).
    void framePassesStart() { framesPassing_.fetch_add(1); }
    void framePassesStop() { framesPassing_.fetch_sub(1); }
    // Milliseconds until the next timer is due (a large number when none runs).
    int msUntilNextDue() const;
    // How many entries of a role are listed (tests and the frame's bookkeeping).
    std::size_t count(Role role) const;

    // Test clock: when set, timers read this instead of the steady clock (milliseconds).
    static void setTestClock(int64_t* nowMs);

private:
    struct Entry;
    Entry* find(Id id) const;
    int runRole(Role role, const FrameMatch& frame, int64_t now);
    void sweep();

    std::vector<std::unique_ptr<Entry>> entries_;
    Id nextId_ = 1;
    int depth_ = 0;  // passes running (a task may run a nested one, e.g. a modal loop)
    std::atomic<std::thread::id> passThread_{};  // the thread in a pass; none between passes
    std::atomic<int> framesPassing_{0};
};
