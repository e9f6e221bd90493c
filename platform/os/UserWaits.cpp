#include "platform/os/UserWaits.h"

#include <atomic>

namespace os {
namespace {
// Lock-free, so a signal handler may set it.
std::atomic<bool> gEnded{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void endUserWaits() { gEnded.store(true, std::memory_order_relaxed); }
bool userWaitsEnded() { return gEnded.load(std::memory_order_relaxed); }
void resumeUserWaits() { gEnded.store(false, std::memory_order_relaxed); }

}  // namespace os
