#pragma once
// Runs a check once on every instruction set this machine runs and the build compiled, the
// kernels' runtime dispatch pinned to it, each run's failures labelled with its name.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <type_traits>

// Pins the kernels' runtime dispatch to one instruction set while it lives, and puts the best one
// back on every way out of its scope: a failed ASSERT_ returning, an exception, an early return.
// A pin left behind would run every later test of the program on that one set, and their loops
// over the sets (which list only what dispatch allows) would pass without trying the others.
class PinnedInstructionSet {
public:
    explicit PinnedInstructionSet(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
    ~PinnedInstructionSet() { hwy::SetSupportedTargetsForTest(0); }
    PinnedInstructionSet(const PinnedInstructionSet&) = delete;
    PinnedInstructionSet& operator=(const PinnedInstructionSet&) = delete;
};

// body() or body(target) on each set in turn. A fatal failure inside body ends that set's run;
// the next set still runs.
template <class Body>
void onEveryInstructionSet(Body&& body) {
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        const PinnedInstructionSet pinned(target);
        SCOPED_TRACE(hwy::TargetName(target));
        if constexpr (std::is_invocable_v<Body&, int64_t>)
            body(target);
        else
            body();
    }
}
