#pragma once
// The instance's status for the editor: ten 32-bit values written by the audio thread after every
// block and read by the editor's idle without a lock, then the address of the 725 parameter values.
#include <atomic>
#include <cstdint>

struct EngineStatus {
    // The values, by position.
    enum Value : int {
        kStepper1Step = 0,
        kStepper2Step = 1,
        kArpStep = 2,
        kMod1Used = 3,        // 3..6: whether the matrix uses Mod1..Mod4
        kModWheelUsed = 7,
        kPeakLeft = 8,        // the block's output peaks: the bits of a float, 0 when bypassed
        kPeakRight = 9,
        kValueCount = 10,
    };

    // [audio thread] writes, [GUI thread] reads: each value is one whole word, in no order with
    // the others.
    std::atomic<int32_t> values[kValueCount] = {};
    // [main thread] Set once before an editor binds, never changed after.
    const float* parameterValues = nullptr;

    // [any thread]
    int32_t value(int k) const { return values[k].load(std::memory_order_relaxed); }
    // [audio thread]
    void store(int k, int32_t v) { values[k].store(v, std::memory_order_relaxed); }
};
static_assert(std::atomic<int32_t>::is_always_lock_free);
