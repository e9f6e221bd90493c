#pragma once
// The browser panel's idle-worker queue: workers from any thread, run on the GUI thread one per idle
// tick, in arrival order. A worker whose countdown has not run out goes to the end of the queue instead
// of running. The same tick counts down the locate-preset highlight.
//
// The panel owns one queue and steps it (onIdle) from its Queue entry of the idle scheduler, on every
// idle pass of its frame (platform/gui/IdleScheduler.h); wantsIdle() tells whether a step has work.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/os/Mutex.h"

class IdleWorkerBase;

class IdleWorkerQueue {
public:
    IdleWorkerQueue() = default;
    // Releases every worker still queued.
    ~IdleWorkerQueue();
    IdleWorkerQueue(const IdleWorkerQueue&) = delete;
    IdleWorkerQueue& operator=(const IdleWorkerQueue&) = delete;

    // [GUI thread, before use] Told when the wants-idle state switches (true on, false off).
    void setWantsIdleHandler(std::function<void(bool)> handler);
    // [GUI thread, before use] The highlight control's value (only a value of 0 counts a step) and the
    // preset table's relayout when the highlight ends.
    void setHighlightHooks(std::function<float()> controlValue, std::function<void()> highlightEnded);
    // [GUI thread, before use] The editor lock taken before the idle-list lock in onIdle (may be null).
    void setEditorLock(Mutex* editorLock) { editorLock_ = editorLock; }

    // [any thread] Takes over the worker's reference.
    void enqueue(IdleWorkerBase* worker);
    // [GUI thread] One idle tick.
    void onIdle();
    // [GUI thread] Asks for the locate-preset highlight: `steps` ticks with the control at 0.
    void startHighlight(int32_t steps = 6);
    // [GUI thread] Drops and releases every queued worker (the panel before its deletion).
    void clear();

    // [any thread]
    bool wantsIdle();
    std::size_t size();
    // The idle-list lock, recursive: a worker running in onIdle may enqueue more.
    Mutex& getMutex() { return mutex_; }

    bool highlightPending = false;
    int32_t highlightSteps = 0;

private:
    void setWantsIdle(bool on);

    Mutex mutex_;
    Mutex* editorLock_ = nullptr;
    std::deque<IdleWorkerBase*> workers_;
    bool wantsIdle_ = false;
    std::function<void(bool)> wantsIdleHandler_;
    std::function<float()> highlightControlValue_;
    std::function<void()> highlightEnded_;
};
