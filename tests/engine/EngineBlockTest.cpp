#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineHarness.h"
#include "EngineSpies.h"
#include "engine/BlockKernels.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleFxChorus.h"
#include "engine/modules/ModuleFxCompressor.h"
#include "engine/modules/ModuleFxDelay.h"
#include "engine/modules/ModuleFxPhaser.h"
#include "engine/modules/ModuleFxRever.h"
#include "engine/modules/ModuleFxShaper.h"

namespace {

// The half step puts the value mid-way between two option edges, where float rounding cannot tip
// it into a neighbour: opt(4) is 0.0045.
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

// An engine whose effects and filter are stand-ins; prepared after the swap.
struct SpiedEngine {
    explicit SpiedEngine(int block = 1024, float rate = 44100.0f) : blockSize(block) {
        const char* names[] = {"shaper", "phaser", "chorus", "delay", "rever", "compressor"};
        for (int i = 0; i < 6; ++i) {
            effects[i].name = names[i];
            effects[i].log = &order;
        }
        // The spies keep pointers into effects, and those point to order, so a SpiedEngine must
        // stay at the address where it was built.
        replaceModule(engine, APlugin::kFxShaper, new SpyEffect<ModuleFxShaper>(&effects[0]));
        replaceModule(engine, APlugin::kFxPhaser, new SpyEffect<ModuleFxPhaser>(&effects[1]));
        replaceModule(engine, APlugin::kFxChorus, new SpyEffect<ModuleFxChorus>(&effects[2]));
        replaceModule(engine, APlugin::kFxDelay, new SpyEffect<ModuleFxDelay>(&effects[3]));
        replaceModule(engine, APlugin::kFxRever, new SpyEffect<ModuleFxRever>(&effects[4]));
        replaceModule(engine, APlugin::kFxCompressor, new SpyEffect<ModuleFxCompressor>(&effects[5]));
        replaceModule(engine, APlugin::kFxEqualizer, new TransparentEqualizer());
        filter = replaceModule(engine, APlugin::kFilter, new SpyFilter());
        // The amplitude envelope as a gate: instant attack to a full sustain, instant release.
        const float gate[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        for (int i = 0; i < 6; ++i)
            engine.setParameter(P::env1_att + i, gate[i]);
        // The swap has to come before this: SpyFilter allocates its voice buffers when it is given
        // the block size.
        engine.setSampleRateAndBlockSize(rate, block);
        prepared = engine.prepare();
        left.assign(block, 0.0f);
        right.assign(block, 0.0f);
    }
    void begin() { engine.midi()->resetBlockEvents(); }
    void render() {
        engine.process(left.data(), right.data(), blockSize);
        // Resetting after the block, not before it, keeps the notes a test sends ahead of its next
        // render().
        begin();
    }
    SpyState& compressor() { return effects[5]; }

    APlugin engine;
    int blockSize;
    bool prepared = false;
    std::vector<std::string> order;
    SpyState effects[6];
    SpyFilter* filter = nullptr;
    std::vector<float> left, right;
};

}  // namespace

TEST(EngineBlock, EffectChainOrder) {
    struct Case {
        float phaserPre, reverbMode;
        std::vector<std::string> expected;
    };
    // A phaser pre value above zero moves the phaser ahead of the shaper. Reverb modes 5 and 6
    // move rever ahead of the compressor, while 0 and 4 leave it last.
    const Case cases[] = {
        {0.0f, opt(0), {"shaper", "phaser", "chorus", "compressor", "delay", "rever"}},
        {0.3f, opt(0), {"phaser", "shaper", "chorus", "compressor", "delay", "rever"}},
        {0.0f, opt(5), {"shaper", "phaser", "chorus", "rever", "compressor", "delay"}},
        {0.0f, opt(4), {"shaper", "phaser", "chorus", "compressor", "delay", "rever"}},
        {1.0f, opt(6), {"phaser", "shaper", "chorus", "rever", "compressor", "delay"}},
    };
    for (const Case& c : cases) {
        SpiedEngine s;
        ASSERT_TRUE(s.prepared);
        s.engine.setParameter(P::phs_pre, c.phaserPre);
        s.engine.setParameter(P::rev_mode, c.reverbMode);
        s.order.clear();
        s.render();
        EXPECT_EQ(s.order, c.expected);
    }
}

TEST(EngineBlock, SilenceTailRunsOutAndRearms) {
    SpiedEngine s;
    s.engine.context.tempo = 120.0f;
    int runs = 0;
    for (int b = 0; b < 100; ++b) {
        // The compressor's call count stands for the whole chain: it grows by one in a block that
        // runs the effects and not at all in a skipped one.
        const int before = s.compressor().calls;
        s.render();
        runs += s.compressor().calls - before;
    }
    // 44100 x 240 / 120 + 256 = 88,456 samples: the arming block and 86 more blocks of 1024.
    EXPECT_EQ(runs, 87);
    EXPECT_EQ(s.engine.silenceTail, 0);

    // While skipped, peaks, the panic countdown and the start flag stand still.
    s.engine.context.startFlag = 1;
    s.engine.panicCountdown = 2;
    s.render();
    EXPECT_EQ(s.engine.context.startFlag, 1);
    EXPECT_EQ(s.engine.panicCountdown, 2);
    s.engine.panicCountdown = 0;

    // A sounding voice arms the tail again.
    s.engine.setParameter(P::mode, opt(4));
    s.render();
    s.engine.noteOn(0, 60, 100);
    const int before = s.compressor().calls;
    s.render();
    s.render();
    EXPECT_EQ(s.compressor().calls - before, 2);
    // Back at full length after two blocks, so a sounding voice refills the tail instead of using
    // it up.
    EXPECT_EQ(s.engine.silenceTail, 88456);
}

TEST(EngineBlock, VoiceSumTakesPolyOrMonoVoices) {
    struct Case {
        int mode;
        float expected;   // sum of the stand-in filter's voice constants
    };
    // Modes 4 and 5 sum the poly voices 0 and 1 that hold the two keys, 0.01 + 0.02. Modes 0 and 3
    // take voice 16 alone, (16 + 1) / 100 = 0.17.
    for (Case c : {Case{4, 0.01f + 0.02f}, Case{5, 0.03f}, Case{0, 0.17f}, Case{3, 0.17f}}) {
        SpiedEngine s(256);
        s.engine.setParameter(P::mode, opt(c.mode));
        s.engine.setParameter(P::poly, opt(15));
        // A deferred change of play mode releases all notes in the block that applies it, so it
        // gets a block before the notes.
        s.render();
        s.engine.noteOn(0, 60, 127);
        s.engine.noteOn(0, 64, 127);
        s.render();   // the amplitude envelope starts the voices
        s.render();
        EXPECT_NEAR(s.left[100], c.expected, 1e-4f) << c.mode;
        EXPECT_NEAR(s.right[255], c.expected, 1e-4f) << c.mode;
        EXPECT_EQ(*s.engine.context.voiceActive[0], c.mode > 3 ? 1 : 0);
        // Voice 16 is active in the poly modes too, but the sum leaves it out; otherwise it would
        // be 0.20 there.
        EXPECT_EQ(*s.engine.context.voiceActive[16], 1);
        // Released: the voices fall idle and the sum falls silent.
        s.engine.noteOff(0, 60);
        s.engine.noteOff(0, 64);
        s.render();
        // The release falls inside the previous block, so exact zeros are expected from this one
        // on.
        s.render();
        EXPECT_EQ(s.left[100], 0.0f) << c.mode;
        EXPECT_EQ(*s.engine.context.voiceActive[16], 0);
    }
}

TEST(EngineBlock, VelocityCrossfadeOfTheVoiceSum) {
    struct Case {
        float parameter8;
        float velocity;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.3f, 1.0f}, {1.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.0f}, {0.75f, 0.0f, 0.5f},
    };
    // With d = 2 * parameter8 - 1, the expected gain is 1 - |d| + |d| * x, where x is the velocity
    // for positive d and its complement for negative d. Parameter 0.75 gives d = 0.5, so velocity
    // 0 leaves 0.5.
    for (const Case& c : cases) {
        alignas(16) float outL[8] = {}, outR[8] = {};
        alignas(16) float l[8], r[8], env[8], vel[8], inv[8];
        for (int i = 0; i < 8; ++i) {
            l[i] = r[i] = 1.0f;
            env[i] = 1.0f;
            vel[i] = c.velocity;
            inv[i] = 1.0f - c.velocity;
        }
        APlugin::sumVoice(outL, outR, l, r, env, vel, inv, 2.0f * c.parameter8 - 1.0f, 8);
        EXPECT_NEAR(outL[3], c.expected, 1e-6f) << c.parameter8 << " " << c.velocity;
        EXPECT_NEAR(outR[7], c.expected, 1e-6f);
    }
}

TEST(EngineBlock, PeakMeterClipsAndDecays) {
    SpiedEngine s(64);
    s.compressor().inject = 3.0f;
    // On the last of 64 samples, no later sample can lower the peak further: 3.0 is limited to 2.0
    // and loses one step of 2 / 44100.
    s.compressor().injectAt = 63;
    s.render();
    EXPECT_FLOAT_EQ(s.engine.peakLeft, 2.0f - 2.0f / 44100.0f);
    EXPECT_FLOAT_EQ(s.engine.peakRight, 2.0f - 2.0f / 44100.0f);
    // A small peak decays to exactly zero, never below.
    s.engine.peakLeft = s.engine.peakRight = 1e-6f;
    // The spy disarms its pulse after one use, so this block has none. One step is about 4.5e-5,
    // more than the 1e-6 left.
    s.render();
    EXPECT_EQ(s.engine.peakLeft, 0.0f);
    EXPECT_EQ(s.engine.peakRight, 0.0f);
}

// The countdown moves only in blocks that run the effect chain, so the silence tail must still be
// running here.
TEST(EngineBlock, AllSoundOffPanicsAtTheSecondChainBlock) {
    SpiedEngine s(128);
    s.engine.setParameter(P::mode, opt(4));
    s.render();
    s.engine.noteOn(0, 60, 100);
    s.render();
    // The last argument is the controller number less one, as in EngineHarness::cc.
    s.engine.controlChange(0, 0, 0.0f, nullptr, 119);   // controller 120
    EXPECT_EQ(s.engine.panicCountdown, 2);
    s.render();   // releases every held note at its start
    EXPECT_TRUE(s.engine.heldNotes.empty());
    EXPECT_EQ(s.engine.panicCountdown, 1);
    s.render();   // panic at its end asks for one more release
    EXPECT_EQ(s.engine.panicCountdown, 0);
    EXPECT_EQ(s.engine.allNotesOffRequest, 1);
}

TEST(EngineBlock, PreparesAcrossRatesAndBlockSizes) {
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        for (int block : {1, 64, 1000, 8192}) {
            EngineHarness h(rate, block);
            // The harness constructor drops the result of prepare(), so a failure first shows
            // here.
            ASSERT_TRUE(h.engine().isPrepared()) << rate << " " << block;
            EXPECT_FALSE(h.engine().context.allocationFailed());
            h.setParameter(P::mode, opt(4));
            h.noteOn(0, 60);
            h.render();
            h.render(block > 1 ? block / 2 : 1);
            // For blocks above 1 the shorter render replaced just the first half of left, so this
            // loop checks samples of both renders.
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(h.left[i]));
        }
    }
}

TEST(EngineBlock, UnpreparedEngineRendersSilence) {
    APlugin engine;
    // The 7.0 filler shows that process() writes zeros itself and does not simply leave the
    // buffers alone.
    std::vector<float> l(512, 7.0f), r(512, 7.0f);
    engine.process(l.data(), r.data(), 512);   // never prepared
    EXPECT_EQ(l[511], 0.0f);
    engine.setSampleRateAndBlockSize(44100.0f, 9000);   // beyond the voices' 8192 frames
    EXPECT_FALSE(engine.prepare());
    std::fill(l.begin(), l.end(), 7.0f);
    engine.process(l.data(), r.data(), 512);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[511], 0.0f);
    engine.setSampleRateAndBlockSize(44100.0f, 256);
    ASSERT_TRUE(engine.prepare());
    std::fill(l.begin(), l.end(), 7.0f);
    engine.process(l.data(), r.data(), 512);   // more frames than prepared for
    // Index 300 lies past the 256 prepared frames, where the filler would survive if only those
    // were cleared.
    EXPECT_EQ(l[300], 0.0f);
}

TEST(EngineBlock, SameInputRendersTheSameOutput) {
    auto run = [](std::vector<float>& pitchTrace) {
        EngineHarness h(48000.0f, 333);
        h.setParameter(P::mode, opt(4));
        h.setParameter(P::poly, opt(7));
        h.setParameter(P::glide, 0.4f);
        h.setParameter(P::drift, 1.0f);   // drift on: random but seeded
        for (int b = 0; b < 20; ++b) {
            h.beginBlock();
            // Note offs come at b = 4, 9, 14 and 19 for keys 48, 53, 58 and 63. Only 48 and 63
            // were started, so releases of keys that are not held are covered too.
            if (b % 3 == 0)
                h.noteOn(b * 7 % 333, 48 + b);
            if (b % 5 == 4)
                h.noteOff(11, 48 + b - 4);
            h.render();
            for (int v = 0; v < 17; ++v)
                pitchTrace.push_back(h.engine().midi()->pitchBuffers[v][100] +
                                     h.engine().midi()->randomBipolarBuffers[v][200]);
        }
    };
    std::vector<float> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), b.size());
    // Exact equality is meant: each run builds a new engine with its clock stamped to 0, so the
    // seeded random values must repeat bit for bit.
    EXPECT_EQ(a, b);
}
