/*
 * Maintains the owned chain of workers behind one worker.
 */
#include "library/IdleWorkerBase.h"

IdleWorkerBase::~IdleWorkerBase() {
    if (next) next->forget();
}

void IdleWorkerBase::chain(IdleWorkerBase* worker) {
    IdleWorkerBase* last = this;
    while (last->next) last = last->next;
    last->next = worker;
}

IdleWorkerBase* IdleWorkerBase::detachNext() {
    IdleWorkerBase* chained = next;
    // Otherwise the destructor would release it too.
    next = nullptr;
    return chained;
}
