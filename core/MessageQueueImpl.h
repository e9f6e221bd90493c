#pragma once
// Definitions of MessageQueue<T>; included only by the .cpp files that instantiate it for a record
// type, so that the queue library stays out of every other header.

// The queue library orders its blocks with standalone fences, which ThreadSanitizer does not model
// and warns about (-Wtsan) wherever its calls are inlined; the warning is the library's, not ours.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#define ZELVO_QUEUE_TSAN_PRAGMAS 1
#endif
#include <concurrentqueue/concurrentqueue.h>

#include "core/MessageQueue.h"

namespace zelvo_queue_detail {
struct PoolTraits : moodycamel::ConcurrentQueueDefaultTraits {
    static const size_t BLOCK_SIZE = MessageQueue<int>::kBlockSize;
    // A producer's block index must hold every block of the pool: with the library's default of
    // 32 a single thread could never fill the pool without the index growing (allocating).
    static const size_t IMPLICIT_INITIAL_INDEX_SIZE = 256;
};
}  // namespace zelvo_queue_detail

template <typename T>
struct MessageQueue<T>::Impl {
    moodycamel::ConcurrentQueue<T, zelvo_queue_detail::PoolTraits> queue{kBlockSize * kPoolBlocks};
};

template <typename T>
MessageQueue<T>::MessageQueue() : impl_(std::make_unique<Impl>()) {}

template <typename T>
MessageQueue<T>::~MessageQueue() = default;

template <typename T>
bool MessageQueue<T>::post(const T& message) {
    return impl_->queue.try_enqueue(message);
}

template <typename T>
bool MessageQueue<T>::take(T& message) {
    return impl_->queue.try_dequeue(message);
}

template <typename T>
size_t MessageQueue<T>::sizeApprox() const {
    return impl_->queue.size_approx();
}

#ifdef ZELVO_QUEUE_TSAN_PRAGMAS
#pragma GCC diagnostic pop
#undef ZELVO_QUEUE_TSAN_PRAGMAS
#endif
