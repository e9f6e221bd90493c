/*
 * Renders four blocks in poly mode, starting one more held note in each, and checks that every
 * sample of the left channel is finite.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineHarness.h"
#include "engine/Module.h"
#include "engine/ModulePoly.h"

TEST(EngineSmoke, ConstructsPreparesAndRendersSilence) {
    EngineHarness h;
    ASSERT_TRUE(h.engine().isPrepared());
    h.setParameter(P::mode, EngineHarness::option(4));
    h.setParameter(P::poly, EngineHarness::option(15));
    for (int b = 0; b < 4; ++b) {
        h.beginBlock();
        h.noteOn(10 * b, 60 + b);
        h.render();
        for (float x : h.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}
