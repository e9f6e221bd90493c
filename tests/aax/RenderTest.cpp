// Block rendering, MIDI decoding and the hand-over of audio-thread requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestHost.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "core/UIMessages.h"
#include "core/ParameterEncoding.h"
#include "engine/APlugin.h"
#include "engine/filter/ModuleFilter.h"
#include "platform/aax/AaxAutomationSink.h"
#include "platform/os/ThreadCheck.h"
#include "support/SignalAnalysis.h"

namespace {

using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

class RenderTest : public ::testing::Test {
protected:
    UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin = host.makeInstance();

    double hostValue(const char* id) const {
        double v = -1;
        EXPECT_EQ(plugin->parameterValue(id, &v), kAaxOk);
        return v;
    }
    void playPhrase() {
        host.midi(0, {0x90, 60, 100});
        host.midi(5, {0x91, 64, 90});   // channel 2: decoded alike
        host.midi(40, {0x80, 60, 0});
    }
};

TEST_F(RenderTest, AnyBlockSizeRendersEveryFrame) {
    for (int n : {1, 17, 512, 1024, 4096, 8192}) {
        for (int block = 0; block < 3; ++block) {
            if (block == 0) playPhrase();
            host.render(*plugin, n);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(host.left[size_t(i)]) && std::isfinite(host.right[size_t(i)])) << n;
                ASSERT_NE(host.left[size_t(i)], 0.5f) << "frame " << i << " of a block of " << n << " was not written";
                ASSERT_NE(host.right[size_t(i)], 0.5f) << "frame " << i << " of a block of " << n << " was not written";
            }
        }
    }
}

// A host block longer than the engine's block is rendered in slices with each event at its own
// offset, so the result equals rendering the same events in engine-sized host blocks. (Mod wheel
// and bend are left out: their host parameters reach the engine at the next host block.)
TEST_F(RenderTest, LongHostBlocksSoundLikeEngineSizedBlocks) {
    const int total = 16384;
    struct Event {
        uint32_t frame;
        uint8_t status, d1, d2;
    } events[] = {{0, 0x90, 60, 100}, {1500, 0x90, 67, 90}, {3000, 0xB0, 74, 90}, {5000, 0xD0, 80, 0},
                  {7000, 0x80, 60, 0}, {9000, 0x80, 67, 0}, {12000, 0x90, 72, 110}};
    // Renders frames [start, start + block) of the phrase into out (left then right per block).
    auto renderBlock = [&](Zelvo_Parameters& p, int start, int block, std::vector<float>& left, std::vector<float>& right) {
        for (const Event& e : events)
            if (e.frame >= uint32_t(start) && e.frame < uint32_t(start + block)) host.midi(e.frame - start, {e.status, e.d1, e.d2});
        host.render(p, block);
        left.insert(left.end(), host.left.begin(), host.left.end());
        right.insert(right.end(), host.right.begin(), host.right.end());
    };
    host.playing = false;
    auto sliced = host.makeInstance();
    auto plain = host.makeInstance();
    std::vector<float> slicedLeft, slicedRight, plainLeft, plainRight;
    // One whole render after the other: the engine's time rules follow the rendered frames, so
    // neither the time between the two renders nor their speed may show in the output.
    for (int start = 0; start < total; start += 8192) renderBlock(*sliced, start, 8192, slicedLeft, slicedRight);
    for (int k = 0; k < total; k += 1024) renderBlock(*plain, k, 1024, plainLeft, plainRight);
    EXPECT_GT(*std::max_element(plainLeft.begin(), plainLeft.end()), 0.01f) << "the comparison is of sound, not silence";
    EXPECT_EQ(slicedLeft, plainLeft);
    EXPECT_EQ(slicedRight, plainRight);
}

// A host that floods parameter changes (far beyond any queue's room) between two blocks: the
// engine takes the last value of each, as if only those had been sent, and the note sounding
// through it goes on instead of being cut by a reload.
TEST_F(RenderTest, HostParameterFloodCoalescesWithoutCuttingNotes) {
    host.playing = false;
    std::vector<int> continuous;
    for (int i = 9; i < 300; ++i)
        if (plugin->getCore()->getParameterInfo(i)->steps < 1) continuous.push_back(i);
    ASSERT_GT(continuous.size(), 50u);
    auto finalValue = [](int i) { return 0.3 + (i % 7) * 0.05; };
    auto play = [&](Zelvo_Parameters& p, bool flood, std::vector<float>& out) {
        for (int block = 0; block < 24; ++block) {
            if (block == 0) host.midi(0, {0x90, 57, 100});
            if (block == 8) {
                for (int round = 0; flood && round < 1000; ++round)
                    for (int i : continuous) p.SetParameterNormalizedValue(p.getParameterId(i), (round % 10) * 0.1);
                for (int i : continuous) p.SetParameterNormalizedValue(p.getParameterId(i), finalValue(i));
            }
            host.render(p, 512);
            out.insert(out.end(), host.left.begin(), host.left.end());
        }
    };
    std::vector<float> flooded, plain;
    auto a = host.makeInstance();
    auto b = host.makeInstance();
    play(*a, true, flooded);
    play(*b, false, plain);
    float tail = 0.0f;
    for (size_t i = flooded.size() - 512; i < flooded.size(); ++i) tail = std::max(tail, std::fabs(flooded[i]));
    EXPECT_GT(tail, 0.001f) << "the note still sounds after the flood";
    EXPECT_EQ(flooded, plain);
}

TEST_F(RenderTest, EventsOutsideTheBlockAreClampedIntoIt) {
    host.midi(100000, {0x90, 60, 100});
    host.midi(0xFFFFFFFFu, {0xE0, 127, 127});
    host.render(*plugin, 64);
    EXPECT_DOUBLE_EQ(hostValue("bend_wheel"), 1.0);
}

TEST_F(RenderTest, EngineOutputReachesTheHostAndTheStatusBlock) {
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block) {
        if (block == 0) playPhrase();
        host.render(*plugin, 512);
        for (size_t i = 0; i < 512; ++i) peak = std::max({peak, std::fabs(host.left[i]), std::fabs(host.right[i])});
    }
    EXPECT_GT(peak, 0.01f) << "a played note is heard";
    const EngineStatus& status = plugin->getCore()->getStatusBlock();
    EXPECT_NE(status.value(EngineStatus::kPeakLeft), 0) << "left output level";
    EXPECT_NE(status.value(EngineStatus::kPeakRight), 0) << "right output level";
}

TEST_F(RenderTest, BypassGivesExactZerosWhileTheEngineRuns) {
    ASSERT_EQ(plugin->UpdateParameterNormalizedValue("MasterBypassID", 1.0, kAaxFromParameter), kAaxOk);
    for (int block = 0; block < 20; ++block) {
        if (block == 0) playPhrase();
        host.render(*plugin, 512);
        for (size_t i = 0; i < 512; ++i) {
            ASSERT_EQ(host.left[i], 0.0f);
            ASSERT_EQ(host.right[i], 0.0f);
        }
    }
    const EngineStatus& status = plugin->getCore()->getStatusBlock();
    EXPECT_EQ(status.value(EngineStatus::kPeakLeft), 0);
    EXPECT_EQ(status.value(EngineStatus::kPeakRight), 0);
}

TEST_F(RenderTest, PitchBendAndModWheelReachTheHostParameters) {
    struct Case {
        uint8_t status, d1, d2;
        const char* id;
        double expected;
    } cases[] = {
        {0xE0, 0, 64, "bend_wheel", 0.5},   {0xE0, 127, 127, "bend_wheel", 1.0}, {0xE0, 0, 0, "bend_wheel", 0.0},
        {0xEF, 0, 64, "bend_wheel", 0.5},   {0xB0, 1, 127, "mod_wheel", 1.0},    {0xB3, 1, 0, "mod_wheel", 0.0},
        {0xB0, 1, 64, "mod_wheel", 64 * 0.007874016f},
    };
    for (const Case& c : cases) {
        host.midi(3, {c.status, c.d1, c.d2});
        host.render(*plugin, 128);
        EXPECT_NEAR(hostValue(c.id), c.expected, 1e-6) << std::hex << int(c.status) << " " << int(c.d1) << " " << int(c.d2);
        host.render(*plugin, 128);   // the core takes the value at the start of the next block
        EXPECT_NEAR(plugin->getCore()->getParameter(c.id[0] == 'b' ? 720 : 721), c.expected, 1e-6);
    }
}

class RecordingSink : public AaxAutomationSink {
public:
    std::vector<std::pair<std::string, double>> requests;
    void requestValue(const char* id, double normalized) override { requests.emplace_back(id, normalized); }
};

// A wheel message is decoded inside the render call: its way to the host's automation, the core and
// the engine takes nothing of the main thread's. The thread checks of debug builds guard the host's
// and the editor's way of changing a parameter (and what lies below it), so a wheel sent down that
// way again fails here in such a build.
TEST_F(RenderTest, WheelMessagesTakeAnAudioThreadPath) {
    RecordingSink sink;
    plugin->setAutomationSink(&sink);
    host.midi(3, {0xB0, 1, 127});
    host.midi(9, {0xE0, 0, 0});
    host.render(*plugin, 128);
    using Request = std::pair<std::string, double>;
    EXPECT_EQ(sink.requests, (std::vector<Request>{{"mod_wheel", 1.0}, {"bend_wheel", 0.0}}))
        << "the host is asked to record both";
    EXPECT_DOUBLE_EQ(hostValue("mod_wheel"), 1.0);
    EXPECT_DOUBLE_EQ(hostValue("bend_wheel"), 0.0);
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(P::mod_wheel), 1.0f);
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(P::bend_wheel), 0.0f);
    plugin->setAutomationSink(nullptr);
#if ZELVO_THREAD_CHECKS
    // The checks see below the entry points: the core's own setter fails inside a render call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::atomic<bool> rendering{false};
    EXPECT_DEATH(
        {
            threadcheck::RenderScope render(rendering, "render");
            plugin->getCore()->setParameter(P::mod_wheel, 0.5f, true);
        },
        "PluginBase::setParameter must not run inside a render call");
    EXPECT_DEATH(
        {
            threadcheck::RenderScope render(rendering, "render");
            plugin->setParameterFromGui(P::bend_wheel, 0.5f);
        },
        "Zelvo_Parameters::setParameterFromGui must not run inside a render call");
    threadcheck::resetForTests();
#endif
}

// A controller learned to a parameter, and controllers 14-17 on the macros of a preset that uses
// them, are decoded inside the render call: they change the value and the sound as the
// wheels do, without the host's and the editor's way of setting a parameter, which prepares engine
// memory and fails its thread check inside a render call in a checked build (this test then aborts
// at the controller's render).
TEST_F(RenderTest, LearnedAndMacroControllersTakeAnAudioThreadPath) {
    struct Case {
        int controller;
        int target;
        bool macros;   // played on a factory preset whose four macros are routed
    } cases[] = {
        {30, P::volume, false}, {14, P::macro1, true}, {15, P::macro2, true}, {16, P::macro3, true}, {17, P::macro4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        // A note played after the controller moved to value, or with it left alone (value -1).
        auto play = [&](int value) {
            auto instance = host.makeInstance();
            PluginBase& core = *instance->getCore();
            if (c.macros) {
                std::string error;
                EXPECT_EQ(instance->loadPresetFile(ZELVO_FACTORY_PRESETS_PATH "/Bass/FM Punch.zvp2", &error), kAaxOk) << error;
            } else {
                core.setParameter(P::volume, 0.3f, false);
                core.getMidiLearnTable()->setEntry(c.controller, c.target);
            }
            if (value >= 0) host.midi(7, {0xB0, uint8_t(c.controller), uint8_t(value)});
            host.render(*instance, 512);
            if (value >= 0) {
                EXPECT_FLOAT_EQ(core.getParameter(c.target), float(value) / 127.0f);
            }
            host.midi(0, {0x90, 57, 100});
            std::vector<float> out;
            for (int b = 0; b < 8; ++b) {
                host.render(*instance, 512);
                out.insert(out.end(), host.left.begin(), host.left.end());
            }
            return out;
        };
        const std::vector<float> still = play(-1);
        const std::vector<float> moved = play(127);
        std::vector<float> difference(still.size());
        for (size_t i = 0; i < still.size(); ++i) difference[i] = moved[i] - still[i];
        EXPECT_GT(zelvo::test::rms(still), 1e-3) << "the note sounds";
        EXPECT_GT(zelvo::test::rms(difference), 0.1 * zelvo::test::rms(still)) << "the controller changes the sound";
    }
#if ZELVO_THREAD_CHECKS
    // The way the controllers took before: the editor's message, which prepares engine memory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::atomic<bool> rendering{false};
    EXPECT_DEATH(
        {
            threadcheck::RenderScope render(rendering, "render");
            plugin->getCore()->postFromUI({FromUIType::SetParameter, P::macro1, 1.0});
        },
        "PluginBase::postFromUI must not run inside a render call");
    threadcheck::resetForTests();
#endif
}

// A value set inside a render call that needs engine memory made first (the comb filter's lines) is
// played at the next block as any other, and its memory is made by the main thread's idle, not by
// the audio thread: the sound is the same as with the memory made before the value came.
TEST_F(RenderTest, EngineMemoryForAValueSetByTheAudioThreadIsMadeAtIdle) {
    host.playing = false;
    const float combo = encodeStepIndex(FilterParams::Combo, 1000, plugin->getCore()->getParameterInfo(P::flt1_type)->wordCount);
    auto play = [&](Zelvo_Parameters& p, bool fromAudio) {
        PluginBase& core = *p.getCore();
        auto* filter = static_cast<ModuleFilter*>(core.getEngine()->module(APlugin::kFilter));
        std::vector<float> out;
        host.render(p, 256);
        if (fromAudio) {
            std::atomic<bool> rendering{false};
            threadcheck::RenderScope render(rendering, "render");
            core.setParameterFromAudio(P::flt1_type, combo);
        } else {
            core.setParameter(P::flt1_type, combo, false);
        }
        EXPECT_EQ(filter->combLinesAskedFor(), !fromAudio);
        host.midi(0, {0x90, 48, 110});
        for (int b = 0; b < 40; ++b) {
            if (b == 20) {
                EXPECT_EQ(filter->combLinesAskedFor(), !fromAudio) << "the audio thread made no comb lines";
                p.onIdle();
                EXPECT_TRUE(filter->combLinesAskedFor()) << "the idle made them";
            }
            host.render(p, 256);
            out.insert(out.end(), host.left.begin(), host.left.end());
        }
        EXPECT_EQ(core.getParameterInfo(P::flt1_type)->index, int(FilterParams::Combo));
        return out;
    };
    auto a = host.makeInstance();
    auto b = host.makeInstance();
    const std::vector<float> fromAudio = play(*a, true);
    const std::vector<float> prepared = play(*b, false);
    EXPECT_GT(zelvo::test::rms(fromAudio), 1e-3);
    EXPECT_EQ(fromAudio, prepared);
    threadcheck::resetForTests();
}

TEST_F(RenderTest, ControllersDriveMacrosAndLearnedParameters) {
    PluginBase& core = *plugin->getCore();
    // Unlearned controller 15 drives macro 2.
    host.midi(0, {0xB0, 15, 127});
    host.render(*plugin, 64);
    host.render(*plugin, 64);
    EXPECT_FLOAT_EQ(core.getParameter(P::macro2), 1.0f);

    // Learned to osc1_type, the controller sweeps its first four options.
    core.getMidiLearnTable()->setEntry(20, 25);
    host.midi(0, {0xB0, 20, 127});
    host.render(*plugin, 64);
    host.render(*plugin, 64);
    EXPECT_NEAR(core.getParameter(P::osc1_type), 0.004f, 1e-7);
    host.midi(0, {0xB0, 20, 64});
    host.render(*plugin, 64);
    host.render(*plugin, 64);
    EXPECT_NEAR(core.getParameter(P::osc1_type), 0.0020157f, 1e-6);
    EXPECT_EQ(core.getParameterInfo(P::osc1_type)->index, 2);
}

class BusRecorder : public IEventProcessor {
public:
    std::vector<SwitchPresetEvent> events;
    void process(IEvent* e) override { events.push_back(*static_cast<SwitchPresetEvent*>(e)); }
};

TEST_F(RenderTest, ProgramChangeIsPublishedOffTheAudioThread) {
    BusRecorder recorder;
    EventBus& bus = *plugin->getCore()->getEventBus();
    bus.subscribe(EventIds::SwitchPreset, &recorder);
    host.midi(0, {0xC5, 7, 0});
    host.render(*plugin, 256);
    EXPECT_TRUE(recorder.events.empty()) << "nothing is published inside the render call";
    plugin->onIdle();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, 3);
    EXPECT_EQ(recorder.events[0].index, 7);
    EXPECT_FALSE(recorder.events[0].fromMidiLearn);
    EXPECT_TRUE(recorder.events[0].skipHistory);
    EXPECT_FALSE(recorder.events[0].editorOpen);
    bus.unsubscribeAll(&recorder);
}

TEST_F(RenderTest, LearnedTableIsSavedOffTheAudioThread) {
    MidiLearnTable& table = *plugin->getCore()->getMidiLearnTable();
    const std::filesystem::path file = table.getFilePath();
    table.setLearnMode(true);
    ASSERT_EQ(plugin->SetParameterNormalizedValue("volume", 0.5), kAaxOk);   // captures parameter 9
    host.midi(0, {0xB0, 30, 100});
    host.render(*plugin, 64);
    EXPECT_EQ(table.getEntry(30), 9);
    EXPECT_FALSE(std::filesystem::exists(file));
    plugin->onIdle();
    EXPECT_EQ(std::filesystem::file_size(file), 528u);
}

TEST_F(RenderTest, TransportAndSampleRateReachTheEngine) {
    APlugin* engine = plugin->getCore()->getEngine();
    ASSERT_NE(engine, nullptr);
    host.ticks = 960000;
    host.tempo = 90.0;
    host.rate = 48000.0f;
    host.render(*plugin, 256);
    EXPECT_FLOAT_EQ(engine->rates.songPosition, 4.0f);
    EXPECT_FLOAT_EQ(engine->rates.tempo, 90.0f);
    EXPECT_FLOAT_EQ(plugin->getCore()->getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(engine->sampleRate, 48000.0f);
    host.tempo = 0.0;   // reaches the rates block, not the context
    host.render(*plugin, 256);
    EXPECT_FLOAT_EQ(engine->rates.tempo, 0.0f);
    EXPECT_FLOAT_EQ(engine->context.tempo, 90.0f);
}

// A key of the on-screen keyboard reaches the audio thread as an editor message drained at the top
// of the block; it must sound in that block and in the blocks after it, at the key's pitch, and its
// release must end the note. Host MIDI in the same block must not wipe it out either.
TEST_F(RenderTest, OnScreenKeyboardNotesSoundAtTheirPitchAndEnd) {
    struct Case {
        int block;
        bool hostMidiToo;   // a host note-on on another key in the key's own block
    } cases[] = {{256, false}, {64, true}, {4096, true}};
    for (const Case& c : cases) {
        auto instance = host.makeInstance();
        ASSERT_TRUE(instance);
        PluginBase* core = instance->getCore();
        host.render(*instance, c.block);   // the editor-open notice and warm-up
        ASSERT_TRUE(core->postFromUI({FromUIType::Note, 69, 127.0}));   // A4
        if (c.hostMidiToo) host.midi(uint32_t(c.block / 2), {0x90, 81, 100});   // A5
        std::vector<float> held;
        const int frames = 16384;
        while (int(held.size()) < frames) {
            host.render(*instance, c.block);
            held.insert(held.end(), host.left.begin(), host.left.end());
        }
        ASSERT_GT(zelvo::test::rms(std::span<const float>(held.data(), size_t(c.block))), 1e-3)
            << "block " << c.block << ": the key is silent in its own block";
        const std::span<const float> steady(held.data() + 4096, 8192);
        EXPECT_GT(zelvo::test::amplitudeAt(steady, 440.0, host.rate), 0.01) << "block " << c.block;
        ASSERT_TRUE(core->postFromUI({FromUIType::Note, 69, 0.0}));
        if (c.hostMidiToo) host.midi(0, {0x80, 81, 0});
        std::vector<float> released;
        while (int(released.size()) < int(host.rate) * 3) {
            host.render(*instance, c.block);
            released.insert(released.end(), host.left.begin(), host.left.end());
        }
        EXPECT_LT(zelvo::test::peak(std::span<const float>(released).last(4096)), 1e-4)
            << "block " << c.block << ": the key's note does not end";
    }
}

}  // namespace
