/*
 * Passes workers from any thread to the GUI thread through one locked list. Enqueueing switches
 * the wants-idle state on; each onIdle then advances the highlight, takes the front worker and
 * either requeues it or runs it with its chain. The state goes off in a tick that finds neither
 * worker nor highlight.
 */
#include "library/IdleWorkerQueue.h"

#include "library/IdleWorkerBase.h"
#include "platform/os/MutexGuard.h"

IdleWorkerQueue::~IdleWorkerQueue() { clear(); }

void IdleWorkerQueue::setWantsIdleHandler(std::function<void(bool)> handler) {
    MutexGuard guard(&mutex_);
    wantsIdleHandler_ = std::move(handler);
}

void IdleWorkerQueue::setHighlightHooks(std::function<float()> controlValue, std::function<void()> highlightEnded) {
    MutexGuard guard(&mutex_);
    highlightControlValue_ = std::move(controlValue);
    highlightEnded_ = std::move(highlightEnded);
}

// Callers hold mutex_, so the handler runs under it, on whichever thread enqueued.
void IdleWorkerQueue::setWantsIdle(bool on) {
    if (wantsIdle_ == on) return;
    wantsIdle_ = on;
    if (wantsIdleHandler_) wantsIdleHandler_(on);
}

void IdleWorkerQueue::enqueue(IdleWorkerBase* worker) {
    if (!worker) return;
    MutexGuard guard(&mutex_);
    const bool wasEmpty = workers_.empty();
    workers_.push_back(worker);
    if (wasEmpty) setWantsIdle(true);
}

void IdleWorkerQueue::startHighlight(int32_t steps) {
    MutexGuard guard(&mutex_);
    highlightPending = true;
    highlightSteps = steps;
    setWantsIdle(true);
}

void IdleWorkerQueue::onIdle() {
    MutexGuard editorGuard(editorLock_);
    MutexGuard guard(&mutex_);

    if (highlightSteps > 0 || highlightPending) {
        const float value = highlightControlValue_ ? highlightControlValue_() : 0.0f;
        if (value == 0.0f) {
            // With 6 steps the highlight ends on the sixth tick that reads 0; ticks with another
            // value leave the count alone.
            --highlightSteps;
            if (highlightSteps <= 0) {
                highlightPending = false;
                if (highlightEnded_) highlightEnded_();
            }
        }
    }

    IdleWorkerBase* worker = nullptr;
    if (!workers_.empty()) {
        worker = workers_.front();
        workers_.pop_front();
        // tick() returns the count before lowering it: a countdown of 2 gives 2, 1, 0, so the
        // worker runs on its third turn.
        if (worker->tick() > 0) {
            workers_.push_back(worker);
            worker = nullptr;
        }
    } else if (highlightSteps <= 0 && !highlightPending) {
        setWantsIdle(false);
    }

    // Both locks stay held while the chain runs: a worker may enqueue more (the lock is recursive), and
    // another thread's enqueue waits until the chain is done.
    while (worker) {
        // Detached before forget(), whose destructor would otherwise release the rest of the
        // chain.
        IdleWorkerBase* chained = worker->detachNext();
        worker->run();
        worker->forget();
        worker = chained;
    }
}

void IdleWorkerQueue::clear() {
    MutexGuard guard(&mutex_);
    for (IdleWorkerBase* worker : workers_) worker->forget();
    workers_.clear();
}

bool IdleWorkerQueue::wantsIdle() {
    MutexGuard guard(&mutex_);
    return wantsIdle_;
}

std::size_t IdleWorkerQueue::size() {
    MutexGuard guard(&mutex_);
    return workers_.size();
}
