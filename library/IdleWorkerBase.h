#pragma once
// A small piece of work handed to the GUI thread: the browser panel's idle-worker queue runs one per idle
// tick. A worker is reference counted; it is created with one reference, which its creator hands to the
// queue. Chained workers (`next`) run right after it in the same tick; the chain owns them. A worker
// holds what it works on (ids, rows, the instance's objects), never a view: a view's own worker keeps
// its view itself.
#include <cstdint>

#include "platform/gui/CBaseObject.h"

class IdleWorkerBase : public CBaseObject {
public:
    // [any thread]
    explicit IdleWorkerBase(int32_t countdown = 0, IdleWorkerBase* next = nullptr) : next(next), countdown(countdown) {}
    // Releases a chain that never ran.
    ~IdleWorkerBase() override;

    // [GUI thread, editor lock and idle-list lock held] The work.
    virtual void run() = 0;
    // [GUI thread] The chained worker, or null.
    virtual IdleWorkerBase* getNext() { return next; }
    // [GUI thread] The countdown as it was; then one less.
    virtual int32_t tick() { return countdown--; }
    virtual int32_t getCountdown() const { return countdown; }

    // [creator's thread, before enqueueing] Appends a worker (taking its reference) at the end of the chain.
    void chain(IdleWorkerBase* worker);
    // [GUI thread] Hands the chained worker over to the caller and forgets it here.
    IdleWorkerBase* detachNext();

protected:
    IdleWorkerBase* next;  // owned
    int32_t countdown;     // idle ticks still to skip
};
