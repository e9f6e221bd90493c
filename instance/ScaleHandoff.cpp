#include "instance/ScaleHandoff.h"

#include <algorithm>
#include <thread>

// The slot is left unwritten: a reader gets only the values the last publish copied, so a slot
// never used (most instances never load a scale) costs no resident memory.
ScaleHandoff::ScaleHandoff(int maxEntries)
    : maxEntries_(std::max(0, maxEntries)), table_(new float[size_t(maxEntries_) + 1]) {}

bool ScaleHandoff::publish(const float* table, int count) {
    if (!table || count < 0 || count > maxEntries_) return false;
    for (;;) {
        int expected = state_.load(std::memory_order_relaxed);
        if (expected == kReading) {
            std::this_thread::yield();
            continue;
        }
        // Free or ready (an unread table is replaced by the newer one).
        if (state_.compare_exchange_weak(expected, kWriting, std::memory_order_acquire, std::memory_order_relaxed)) break;
    }
    std::copy(table, table + count + 1, table_.get());
    count_ = count;
    state_.store(kReady, std::memory_order_release);
    return true;
}

const float* ScaleHandoff::beginRead(int& count) {
    int expected = kReady;
    if (!state_.compare_exchange_strong(expected, kReading, std::memory_order_acquire, std::memory_order_relaxed))
        return nullptr;
    count = count_;
    return table_.get();
}

void ScaleHandoff::endRead() { state_.store(kFree, std::memory_order_release); }
