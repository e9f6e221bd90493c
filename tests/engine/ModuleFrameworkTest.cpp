/*
 * Builds a bare engine and checks the wiring its modules get at construction, then what
 * preparation does to their buffers. Modules are addressed by position, so the index lists in the
 * tests depend on the order of the name table. The first two tests never call prepare(), so they
 * see the engine as constructed; the last sets a rate and block size before each new preparation
 * and follows one envelope buffer through the context's registry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/APlugin.h"
#include "engine/EngineContext.h"
#include "engine/ModulePoly.h"
#include "engine/env/ModuleEnvelope.h"

namespace {

// Position is the module index: "midi" is 0, "filter" 14, "arp1" 26. Moving an entry also shifts
// the meaning of the literal indices below.
const char* const kShortNames[APlugin::kModules] = {
    "midi", "lfo1", "lfo2", "lfo3", "lfo4", "env1", "env2", "env3", "env4", "osc1", "osc2", "osc3", "osc4",
    "mix", "filter", "fx_shaper", "fx_phaser", "fx_chorus", "fx_delay", "fx_rever", "fx_compressor",
    "fx_equalizer", "perfomance", "extcontrol", "stepper1", "stepper2", "arp1",
};

}  // namespace

TEST(ModuleFramework, TwentySevenModulesInTheirFixedOrder) {
    APlugin engine;
    for (int i = 0; i < APlugin::kModules; ++i) {
        Module* m = engine.module(i);
        ASSERT_NE(m, nullptr) << i;
        EXPECT_EQ(m->shortName, kShortNames[i]);
        EXPECT_EQ(m->sampleRate, 44100.0f);
        EXPECT_EQ(m->pending, 0);
        // Compared by address: each module must point at this engine's own context, not an equal
        // copy.
        EXPECT_EQ(m->context, &engine.context);
        EXPECT_EQ(m->matrix, engine.getMatrix());
        EXPECT_EQ(m->rates, &engine.rates);
    }
    EXPECT_TRUE(engine.envelope(0)->isAmplitude());
    EXPECT_FALSE(engine.envelope(1)->isAmplitude());
}

TEST(ModuleFramework, VoicesAndOptionalOutputs) {
    APlugin engine;
    const std::set<int> polyWithVoices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int i : polyWithVoices) {
        auto* poly = dynamic_cast<ModulePoly*>(engine.module(i));
        ASSERT_NE(poly, nullptr) << i;
        EXPECT_NE(poly->getVoice(16), nullptr) << i;
        // A distinct pointer shows that index 16 is a voice of its own, not a clamp to 15.
        EXPECT_NE(poly->getVoice(16), poly->getVoice(15)) << i;
    }
    for (int i : {24, 25, 26})
        EXPECT_EQ(dynamic_cast<ModulePoly*>(engine.module(i))->getVoice(16), nullptr) << i;
    // Modules without outputs answer null.
    for (int i : {0, 13, 14, 15, 21, 22, 23})
        EXPECT_EQ(engine.module(i)->getVoiceOutputs(0), nullptr) << i;
    for (int i : {0, 1, 5, 15, 22, 23, 24, 26})
        EXPECT_EQ(engine.module(i)->getBusOutputs(0), nullptr) << i;
}

TEST(ModuleFramework, NewPreparationGivesNewBuffersAndSameStateTables) {
    APlugin engine;
    engine.setSampleRateAndBlockSize(44100.0f, 256);
    ASSERT_TRUE(engine.prepare());
    float** before = engine.module(APlugin::kEnv1)->getVoiceOutputs(0);
    float* firstBuffer = before[0];
    const size_t registered = engine.context.registry().size();
    EXPECT_GT(registered, 0u);
    // Four extra floats and 16 bytes, rounded up to a multiple of 16: 1040 + 16 = 1056 bytes for
    // 256 samples.
    EXPECT_EQ(engine.context.registry().at(firstBuffer).bytes, (4u * (256 + 4) + 16 + 15) / 16 * 16);

    // The same configuration again does nothing.
    EXPECT_TRUE(engine.prepare());
    EXPECT_EQ(engine.module(APlugin::kEnv1)->getVoiceOutputs(0)[0], firstBuffer);

    engine.setSampleRateAndBlockSize(44100.0f, 2048);
    ASSERT_TRUE(engine.prepare());
    float* after = engine.module(APlugin::kEnv1)->getVoiceOutputs(0)[0];
    EXPECT_EQ(engine.context.registry().at(after).bytes, (4u * (2048 + 4) + 16 + 15) / 16 * 16);
    // An unchanged count means the second preparation replaced the earlier registrations instead
    // of adding to them.
    EXPECT_EQ(engine.context.registry().size(), registered);
    EXPECT_EQ(engine.module(APlugin::kOsc1)->sampleRate, 44100.0f);
    EXPECT_EQ(engine.lastPreparedBlockSize, 2048);
}
