// The shaper, phaser, chorus and delay inside a whole engine: their parameters reach them
// through the engine's routing, the chain changes the sound when they are wet, their mute
// switches give back the dry sum bit for bit, and a panic empties the delay's tail.
#include <gtest/gtest.h>

#include "SoundRig.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

// Wet parameters and mute switches of the four effects, one effect a row.
struct EffectParameters {
    const char* name;
    int wet;
    int mute;
};
const EffectParameters kEffects[] = {
    {"shaper", 248, 706},
    {"phaser", 256, 707},
    {"chorus", 266, 708},
    {"delay", 278, 709},
};

SoundRig& withNote(SoundRig& rig) {
    rig.noDrift();
    rig.noShortcutModulation();
    rig.noteOn(57);
    return rig;
}

std::vector<float> play(SoundRig& rig, int frames) {
    rig.render(frames);
    return rig.left;
}

}  // namespace

TEST(FxEngine, EachEffectChangesTheSoundAndItsMuteGivesTheDrySumBack) {
    SoundRig dryRig;
    const auto dry = play(withNote(dryRig), 22050);
    ASSERT_GT(rms(dry), 0.01);
    for (const EffectParameters& e : kEffects) {
        SoundRig wet, muted;
        for (SoundRig* r : {&wet, &muted}) {
            r->set(e.wet, 0.8f);
            r->set(P::shp_drive, 0.7f);  // shaper drive, so that the shaper is heard when it is on
        }
        muted.set(e.mute, 1.0f);
        const auto w = play(withNote(wet), 22050);
        const auto m = play(withNote(muted), 22050);
        EXPECT_TRUE(allFinite(w)) << e.name;
        EXPECT_EQ(countSubnormals(w), 0u) << e.name;
        EXPECT_NE(w, dry) << e.name;
        EXPECT_EQ(m, dry) << e.name;
    }
}

TEST(FxEngine, AllFourTogetherAreDeterministicAtBothRates) {
    for (float rate : {44100.0f, 96000.0f}) {
        std::vector<float> outs[2];
        for (auto& out : outs) {
            SoundRig rig(rate);
            for (const EffectParameters& e : kEffects) rig.set(e.wet, 0.6f);
            rig.set(P::shp_hq, 1.0f);  // shaper oversampling
            rig.set(P::del_fback, 0.9f);  // delay feedback
            out = play(withNote(rig), int(rate / 2));
        }
        EXPECT_EQ(outs[0], outs[1]) << rate;
        EXPECT_TRUE(allFinite(outs[0])) << rate;
        EXPECT_GT(rms(outs[0]), 0.01) << rate;
    }
}

TEST(FxEngine, PanicEmptiesTheDelayTail) {
    SoundRig rig;
    rig.set(P::del_wet, 1.0f);   // delay fully wet
    rig.set(P::del_fback, 0.95f);  // long feedback tail
    withNote(rig);
    rig.render(11025);
    rig.noteOff(57);
    rig.render(22050);
    rig.clear();
    rig.render(4410);
    EXPECT_GT(rms(rig.left), 0.001);  // the tail still rings
    rig.engine().panic();
    rig.clear();
    rig.render(22050);  // two repeat periods: nothing comes back
    EXPECT_LT(peak(rig.left), 1e-6);
}

TEST(FxEngine, DelayLinesFitTheArenaAtHighRatesAndBlockSizes) {
    // The delay's two 12 s lines are the largest pieces the effects take from the arena.
    for (float rate : {96000.0f, 192000.0f, 384000.0f}) {
        for (int block : {16, 4096}) {
            APlugin engine;
            engine.setSampleRateAndBlockSize(rate, block);
            engine.prepare();
            EXPECT_FALSE(engine.context.allocationFailed()) << rate << " Hz, " << block << " frames";
        }
    }
}
