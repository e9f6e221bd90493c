#pragma once
// Runs a check once on every instruction set this machine runs and the build compiled, the
// kernels' runtime dispatch pinned to it, each run's failures labelled with its name; dispatch
// is back to the best one afterwards.
#include <gtest/gtest.h>
#include <hwy/targets.h>

template <class Body>
void onEveryInstructionSet(Body body) {
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}
