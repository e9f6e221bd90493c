/*
 * Pins known entries of the fixed lookup tables, then checks that the rate-dependent pitch tables
 * are shared between requests for one rate and kept apart for different rates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/PitchTables.h"

TEST(PitchTables, ConstantTables) {
    fillNoteFrequencyTable();
    EXPECT_FLOAT_EQ(noteFrequencyTable[69], 440.0f);
    EXPECT_NEAR(noteFrequencyTable[60], 261.6256f, 0.001f);
    EXPECT_EQ(halfSineTable[0], 0.0f);
    EXPECT_EQ(halfSineTable[1], 0.003f);
    EXPECT_EQ(halfSineTable[512], 1.0f);
    // Mirrors entry 1 about the peak at 512.
    EXPECT_EQ(halfSineTable[1023], 0.003f);
    EXPECT_NEAR(cutoffFrequencyTable[0], 20.6f, 0.05f);
    EXPECT_NEAR(cutoffFrequencyTable[119], 19912.0f, 1.0f);
    EXPECT_EQ(raisedCosineTable[0], 0.0f);
    EXPECT_EQ(raisedCosineTable[128], 1.0f);
    EXPECT_NEAR(halfSine(0.5f), 1.0f, 0.002f);
}

TEST(PitchTables, EachRateHasItsOwnSet) {
    auto a = setupFinePitchTables(44100.0f);
    auto b = setupFinePitchTables(48000.0f);
    auto again = setupFinePitchTables(44100.0f);
    EXPECT_EQ(a.get(), again.get());   // shared at one rate
    ASSERT_NE(a.get(), b.get());
    // Each note spans kFineSteps entries, so this is where note 69 begins. Its phase step is 440 *
    // 4096 / 44100, about 40.87 per sample, against 37.55 at 48 kHz.
    const int a4 = 69 * PitchTables::kFineSteps;
    EXPECT_NEAR(a->finePhaseTable[a4], 440.0f * 4096.0f / 44100.0f, 1e-3f);
    EXPECT_NEAR(b->finePhaseTable[a4], 440.0f * 4096.0f / 48000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(b->dspRateRatio, 44100.0f / 48000.0f);
    EXPECT_FLOAT_EQ(a->dspInverseRate, 1.0f / 44100.0f);
}
