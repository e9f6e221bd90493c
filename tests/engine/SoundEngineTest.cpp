// The engine with the init patch, measured on its output: pitch, level, silence, sanity.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundRig.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

TEST(SoundEngine, InitPatchPlaysAHeldNoteAtItsPitch) {
    SoundRig rig;
    rig.dryOutput();
    rig.noteOn(69);
    rig.render(4410);  // attack
    const auto held = rig.take(44100);
    EXPECT_NEAR(frequencyByZeroCrossings(held, 44100.0), 440.0, 0.5);
    EXPECT_NEAR(dominantFrequency(held, 44100.0, 100.0, 2000.0), 440.0, 0.5);
    EXPECT_GT(rms(held), 0.05);
    EXPECT_TRUE(allFinite(held));
    std::printf("rms %.4f peak %.4f\n", rms(held), peak(held));
}
