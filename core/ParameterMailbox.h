#pragma once
// The latest value of each parameter on its way to one consumer thread. Posts of one parameter
// between two drains coalesce into the last, so a flood of changes takes no more room than one
// slot per parameter and never allocates, locks or drops the final value.
#include <array>
#include <atomic>
#include <cstdint>

#include "core/ParameterTable.h"

class ParameterMailbox {
public:
    static constexpr int kSlots = ::kParameterCount;

    // [any thread] Index outside 0..kSlots-1 is ignored.
    void post(int index, float value);
    // [any thread] A value of index is waiting.
    bool pending(int index) const;
    // [the one consumer thread] Hands each waiting index and its latest value to apply, in index
    // order, and empties the box; returns how many there were. A post while this runs is handed
    // over now or at the next drain.
    template <typename Apply>
    int drain(Apply&& apply) {
        if (!any_.exchange(false, std::memory_order_acq_rel)) return 0;
        int count = 0;
        for (int w = 0; w < kWords; ++w) {
            uint32_t bits = waiting_[size_t(w)].exchange(0, std::memory_order_acq_rel);
            while (bits != 0) {
                const int bit = __builtin_ctz(bits);
                bits &= bits - 1;
                const int index = w * 32 + bit;
                apply(index, values_[size_t(index)].load(std::memory_order_relaxed));
                ++count;
            }
        }
        return count;
    }

private:
    static constexpr int kWords = (kSlots + 31) / 32;
    std::array<std::atomic<float>, kSlots> values_{};
    std::array<std::atomic<uint32_t>, kWords> waiting_{};
    std::atomic<bool> any_{false};
};
