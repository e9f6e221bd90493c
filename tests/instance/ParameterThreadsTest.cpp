// A parameter record written by the host or editor thread and by the audio thread at once (the
// FromUI set-parameter handler): run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/ParameterTable.h"
#include "core/UIMessages.h"
#include "engine/APlugin.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/osc/MixedTables.h"
#include "instance/PluginBase.h"
#include "support/TempDir.h"

namespace {

TEST(ParameterThreads, HostAndAudioThreadWriteTheSameRecords) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    constexpr int kWheel = P::bend_wheel;   // continuous
    constexpr int kFilterType = P::flt1_type;   // stepped
    constexpr int kFilterMode = P::flt1_mode;   // stepped; its word list follows the type
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load() || i < 4; ++i) {
            core.postFromUI({FromUIType::SetParameter, kWheel, 0.25});
            core.postFromUI({FromUIType::SetParameter, kFilterType, 0.0});
            core.postFromUI({FromUIType::SetParameter, kFilterMode, 0.002});
            core.beginBlock();
        }
    });
    char text[32];
    for (int i = 0; i < 500; ++i) {
        core.setParameter(kWheel, 0.75f, false);
        core.setParameter(kFilterType, 0.003f, false);
        core.getParameterText(kFilterType, core.getParameterInfo(kFilterType)->value, text, sizeof text, nullptr);
        core.getParameterText(kFilterMode, 0.0f, text, sizeof text, nullptr);
    }
    stop.store(true);
    audio.join();
    const float v = core.getParameterInfo(kWheel)->value;
    EXPECT_TRUE(v == 0.25f || v == 0.75f) << v;
}

// The comb's lines made and handed over by the host's thread while the audio thread renders
// blocks and takes them.
TEST(ParameterThreads, CombLinesHandedOverWhileRendering) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    std::atomic<bool> stop{false};
    std::vector<float> left(128), right(128);
    std::thread audio([&] {
        for (int i = 0; !stop.load() || i < 4; ++i) {
            core.beginBlock();
            core.getEngine()->process(left.data(), right.data(), 128);
        }
        core.beginBlock();
        core.getEngine()->process(left.data(), right.data(), 128);
    });
    core.setParameter(P::flt2_type, float(FilterParams::Combo) / 999.0f, false);
    core.setParameter(P::flt1_type, float(FilterParams::Combo) / 999.0f, false);
    stop.store(true);
    audio.join();
    EXPECT_TRUE(static_cast<ModuleFilter*>(core.getEngine()->module(APlugin::kFilter))->combLinesProvided());
}

// Premixed tables filled ahead by the host's thread, wave after wave, while the audio thread
// plays a chord, misses and fills tables of its own from the same pool and adopts the others.
TEST(ParameterThreads, PremixedTablesFilledAheadWhileRendering) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    APlugin* engine = core.getEngine();
    for (int k = 0; k < 4; ++k) core.setParameter(P::osc1_type + k * int(P::osc_stride), 5.5f / 1000.0f, false);  // HardFM
    std::atomic<bool> stop{false};
    std::vector<float> left(128), right(128);
    bool finite = true;
    std::thread audio([&] {
        for (int i = 0; !stop.load() || i < 8; ++i) {
            core.beginBlock();
            engine->midi()->resetBlockEvents();
            if (i % 16 == 0)
                for (int k = 0; k < 16; ++k) engine->noteOn(0, 48 + 2 * k + (i / 16) % 3, 127);
            engine->process(left.data(), right.data(), 128);
            for (int j = 0; j < 128; ++j) finite = finite && std::isfinite(left[size_t(j)]) && std::isfinite(right[size_t(j)]);
        }
    });
    for (int wave = 2; wave < 48; wave += 3) core.setParameter(P::osc1_wave, (float(wave) + 0.5f) / 1000.0f, false);
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_GT(engine->context.mixedTables->fills(), 66u);
}

}  // namespace
