#include "core/ParameterMailbox.h"

void ParameterMailbox::post(int index, float value) {
    if (index < 0 || index >= kSlots) return;
    // The value before its flag: a drain that sees the flag reads this value or a later one.
    values_[size_t(index)].store(value, std::memory_order_relaxed);
    waiting_[size_t(index / 32)].fetch_or(uint32_t(1) << (index % 32), std::memory_order_acq_rel);
    any_.store(true, std::memory_order_release);
}

bool ParameterMailbox::pending(int index) const {
    if (index < 0 || index >= kSlots) return false;
    return (waiting_[size_t(index / 32)].load(std::memory_order_acquire) >> (index % 32)) & 1u;
}
