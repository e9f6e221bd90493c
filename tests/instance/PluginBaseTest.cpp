// The instance core: block size and rate rules, parameters, the FromUI handler and MIDI controllers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/MidiLearnTable.h"
#include "core/PresetEvents.h"
#include "engine/APlugin.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/mix/ModuleMixer.h"
#include "engine/osc/MixedTables.h"
#include "instance/PluginBase.h"
#include "library/PresetManagerModel.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "support/LoadHistoryNames.h"
#include "support/TempDir.h"

namespace {

using zelvo::test::UserDataScope;

// The scope is declared before the core, so the user data folders are set up before the core is
// constructed and outlive it. The constructor initializes but does not activate: tests that need
// an engine call setActive(true) themselves, and others rely on there being none.
class PluginBaseTest : public ::testing::Test {
protected:
    UserDataScope scope;
    PluginBase core;
    PluginBaseTest() { core.initialize(); }

    // Empties the queue of messages to the editor and returns them in order, so a second call
    // shows just what was posted since the first.
    std::vector<ToUIMessage> drainToUI() {
        std::vector<ToUIMessage> out;
        ToUIMessage m;
        while (core.takeToUI(m)) out.push_back(m);
        return out;
    }
    // The posted message takes effect in beginBlock(), so a block has to start before the core
    // counts the editor as open or closed.
    void openEditor(bool open) {
        core.postFromUI({FromUIType::EditorOpen, 0, open ? 1.0 : 0.0});
        core.beginBlock();
    }
};

// Requests are rounded up to a multiple of 16, so 100 becomes 7 * 16 = 112, while 16 and 8192 stay
// as they are. Zero, negative and oversized requests store 8192 and raise the flag.
TEST_F(PluginBaseTest, BlockSizeRules) {
    struct Case {
        int request, stored;
        bool tooLarge;
    } cases[] = {{100, 112, false}, {8192, 8192, false}, {8193, 8192, true}, {0, 8192, true}, {-5, 8192, true}, {16, 16, false}};
    // One core takes the cases in turn, so the last one, 16, also shows that an accepted size
    // clears the flag the earlier ones raised.
    for (const Case& c : cases) {
        core.setBlockSize(c.request);
        EXPECT_EQ(core.getBlockSize(), c.stored) << c.request;
        EXPECT_EQ(core.isBlockSizeTooLarge(), c.tooLarge) << c.request;
    }
}

TEST_F(PluginBaseTest, SampleRateChangesOnlyForPositiveRates) {
    EXPECT_FLOAT_EQ(core.getSampleRate(), 44100.0f);
    // Zero and negative rates are ignored and leave the initial 44100 in place.
    core.setSampleRate(0.0f);
    core.setSampleRate(-1.0f);
    EXPECT_FLOAT_EQ(core.getSampleRate(), 44100.0f);
    ASSERT_TRUE(core.setActive(true));
    core.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(core.getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(core.getEngine()->sampleRate, 44100.0f) << "the engine changes only on the audio thread";
    core.beginBlock();
    EXPECT_FLOAT_EQ(core.getEngine()->sampleRate, 48000.0f);
}

TEST_F(PluginBaseTest, BlockSizeReachesTheEngineAtTheNextBlock) {
    ASSERT_TRUE(core.setActive(true));
    EXPECT_EQ(core.getEngine()->blockSize, 128);
    // 200 rounds up to 13 * 16 = 208. The core reports it at once, but the engine keeps 128 until
    // beginBlock() hands the change over and prepares it again.
    core.setBlockSize(200);
    EXPECT_EQ(core.getBlockSize(), 208);
    EXPECT_EQ(core.getEngine()->blockSize, 128);
    core.beginBlock();
    EXPECT_EQ(core.getEngine()->blockSize, 208);
    EXPECT_TRUE(core.getEngine()->isPrepared());
}

// A patch set after activation has the premixed tables of its waves filled on the setting thread:
// its first chord misses none below the notes filled ahead, and the audio thread fills none.
TEST_F(PluginBaseTest, APatchSetFillsItsPremixedTablesAhead) {
    ASSERT_TRUE(core.setActive(true));
    APlugin* engine = core.getEngine();
    // Activation may already have filled tables, so the checks below work with the difference from
    // this count.
    const uint64_t before = engine->context.mixedTables->fills();
    for (int k = 0; k < 4; ++k) core.setParameter(P::osc1_type + k * int(P::osc_stride), 5.5f / 1000.0f, false);  // HardFM
    EXPECT_EQ(engine->context.mixedTables->fills(), before) << "handed over, not adopted before a block";
    core.beginBlock();
    engine->midi()->resetBlockEvents();
    // Twelve notes three semitones apart, 36 to 69.
    for (int k = 0; k < 12; ++k) engine->noteOn(0, 36 + 3 * k, 127);
    std::vector<float> left(128), right(128);
    engine->process(left.data(), right.data(), 128);
    // Taken after the first block has been rendered, so a table filled by the audio thread for the
    // chord would push the difference above 66.
    const uint64_t adopted = engine->context.mixedTables->fills() - before;
    EXPECT_EQ(adopted, 66u) << "waves 0 and 1, the mixed notes below " << MixedTables::kPrefillEnd;
    EXPECT_EQ(engine->context.mixedTables->requested(), 0) << "the chord read every table it needed premixed";
    // Twenty more blocks with the chord held give any postponed fill time to show in the count.
    for (int b = 0; b < 20; ++b) {
        engine->midi()->resetBlockEvents();
        engine->process(left.data(), right.data(), 128);
    }
    EXPECT_EQ(engine->context.mixedTables->fills() - before, adopted) << "nothing left to fill";
}

// Four notes struck in the first block after the values set so far, then blocks - 1 more held:
// the left channel of every block.
std::vector<float> playChord(PluginBase& core, int blocks) {
    APlugin* engine = core.getEngine();
    std::vector<float> out, left(128), right(128);
    for (int b = 0; b < blocks; ++b) {
        // Each pass keeps the order of a host callback: beginBlock() takes the pending values, the
        // old events are cleared, the notes are added, and then the engine renders. Striking the
        // notes before beginBlock() would let them precede the values under test.
        core.beginBlock();
        engine->midi()->resetBlockEvents();
        // The notes 48, 55, 62 and 69 are struck once and get no note-off, so later blocks
        // continue the same voices.
        if (b == 0)
            for (int k = 0; k < 4; ++k) engine->noteOn(0, 48 + 7 * k, 100);
        engine->process(left.data(), right.data(), 128);
        // Collects blocks * 128 samples, in playing order.
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}

TEST_F(PluginBaseTest, APatchSetBeforeItsFirstNotesPlaysAsThePatchAndGlidesOnlyOnceItSounds) {
    const std::pair<int, float> patch[] = {{P::mix_osc1, 0.3f}, {P::osc1_ctrlA, 0.9f}, {P::osc1_mixto, 0.1f}};
    // Set after activation, handed over and taken before the first notes ...
    ASSERT_TRUE(core.setActive(true));
    // The engine already exists here, so these values wait for the first beginBlock() inside
    // playChord().
    for (auto [index, value] : patch) core.setParameter(index, value, false);
    // ... and set before activation, taken with the activation.
    PluginBase ahead;
    // A second core goes through the other order, values first and engine afterwards, under the
    // same user data scope.
    ahead.initialize();
    for (auto [index, value] : patch) ahead.setParameter(index, value, false);
    ASSERT_TRUE(ahead.setActive(true));
    // Both renders are 40 * 128 = 5120 samples long and must match exactly. A glide in just one of
    // them would make its first samples differ.
    const std::vector<float> set = playChord(core, 40), activated = playChord(ahead, 40);
    // Two silent renders would also be equal, so the chord has to be audible before the comparison
    // means anything.
    ASSERT_GT(*std::max_element(set.begin(), set.end()), 0.01f);
    EXPECT_EQ(set, activated) << "no glide from the values before the patch";

    // Once the engine has sounded, a change glides; a restore (voices and tails cleared first)
    // takes its values at once again.
    auto& level = static_cast<ModuleMixer*>(core.getEngine()->module(APlugin::kMix))->params.level[0];
    // The jump from 0.3 to 0.8 comes after 40 blocks of sound, and one block of 128 samples is too
    // short for the glide to finish, so the level is still moving.
    core.setParameter(P::mix_osc1, 0.8f, false);
    playChord(core, 1);
    EXPECT_FALSE(level.settled());
    // The reload is a queued message, taken by the beginBlock() in the next playChord(). The
    // reference to the level reads the live mixer state, so the same variable shows the change
    // from moving to settled.
    core.postFromUI({FromUIType::ReloadParameters, 0, 0.0});
    playChord(core, 1);
    EXPECT_TRUE(level.settled());
}

TEST_F(PluginBaseTest, SetParameterKeepsValueAsPassedAndRecordLimited) {
    // One past the last index and -1 are the nearest values outside the valid range; neither call
    // may touch a parameter.
    core.setParameter(kParameterCount, 0.5f, true);   // ignored
    core.setParameter(-1, 0.5f, true);
    core.setParameter(P::volume, 2.0f, false);
    // The value array keeps the 2.0 that was passed, while the parameter's record is limited to
    // 1.0. Code that reads one cannot assume it equals the other.
    EXPECT_FLOAT_EQ(core.getParameter(P::volume), 2.0f);
    EXPECT_FLOAT_EQ(core.getParameterInfo(P::volume)->value, 1.0f);
}

TEST_F(PluginBaseTest, NotificationsOnlyWhileTheEditorIsOpen) {
    // With the editor closed the notification is not kept for later: the queue is empty now, and
    // opening the editor does not bring it back.
    core.setParameter(P::volume, 0.25f, true);
    EXPECT_TRUE(drainToUI().empty());
    openEditor(true);
    core.setParameter(P::volume, 0.25f, true);
    // The last argument asks for the notification, so this change is silent and one message
    // remains, the one for volume, index 9.
    core.setParameter(P::eq_band, 0.5f, false);
    auto messages = drainToUI();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, 49);
    EXPECT_EQ(messages[0].index, 9);
    EXPECT_FLOAT_EQ(messages[0].value, 0.25f);
    core.notifyAllParametersChanged();
    EXPECT_EQ(drainToUI().at(0).type, 50);
}

// Messages go straight to the handler, bypassing the queue. The types 250 and 256 lie just outside
// the handled range of 251 to 255. An out-of-range index such as 800 still counts as handled and
// still sets the flag.
TEST_F(PluginBaseTest, FromUIHandlerCases) {
    struct Case {
        FromUIMessage message;
        bool handled, parameterSet;
    } cases[] = {
        {{250, 0, 0.0}, false, false}, {{256, 0, 0.0}, false, false}, {{251, 800, 0.5}, true, true},
        {{251, 9, 0.5}, true, true},   {{252, 60, 0.5}, true, false}, {{252, 60, 0.0}, true, false},
        {{253, 0, 0.0}, true, false},  {{254, 0, 0.0}, true, false},  {{255, 0, 1.0}, true, false},
    };
    ASSERT_TRUE(core.setActive(true));
    for (const Case& c : cases) {
        // Cleared for each case, because the flag is an out parameter and a true left by an
        // earlier case would hide one that does not set it.
        bool set = false;
        EXPECT_EQ(core.handleFromUI(c.message, set), c.handled) << c.message.type;
        EXPECT_EQ(set, c.parameterSet) << c.message.type;
    }
    // These results come from the cases as a group: the 251 message for index 9 set the volume,
    // and the closing 255 with 1.0 marked the editor open.
    EXPECT_FLOAT_EQ(core.getParameter(P::volume), 0.5f);
    EXPECT_TRUE(core.isGuiActive());
}

// A controller value is divided by 127, then scaled to the span of the options for some stepped
// parameters. With four options 127 gives 0.004, and 64 gives 64 / 127 * 0.004 = 0.0020157. The
// parameter at index 0 gets the full 1.0.
TEST_F(PluginBaseTest, ControllerStepScalingAndMacros) {
    struct Case {
        int learnedTo;   // -1: unlearned
        int controller, value, parameter;
        float expected;
    } cases[] = {
        {-1, 15, 127, 715, 1.0f},          // macro 2 while unlearned
        {25, 20, 127, 25, 0.004f},         // osc1_type sweeps four options
        {25, 20, 64, 25, 0.0020157f},
        {0, 21, 127, 0, 1.0f},             // no step scaling for mode
        {279, 22, 127, 279, 0.002f},       // rev_mode: two options
    };
    for (const Case& c : cases) {
        // A case with -1 leaves the table alone, so the controller acts through its built-in link
        // to the macro.
        if (c.learnedTo >= 0) core.getMidiLearnTable()->setEntry(c.controller, c.learnedTo);
        core.onMidiController(c.controller, c.value);
        // The controller's value is checked once a block has begun, as the host would see it.
        EXPECT_TRUE(core.beginBlock());
        EXPECT_NEAR(core.getParameter(c.parameter), c.expected, 1e-6) << c.controller << "=" << c.value;
    }
    // Learned elsewhere, controller 15 stops driving the macro; after a reset it drives it again.
    core.getMidiLearnTable()->setEntry(15, 9);
    // The first case left macro 2 at 1.0. The value 0 now goes to volume, index 9, and must leave
    // that 1.0 untouched.
    core.onMidiController(15, 0);
    core.beginBlock();
    EXPECT_FLOAT_EQ(core.getParameter(P::macro2), 1.0f);
    EXPECT_FLOAT_EQ(core.getParameter(P::volume), 0.0f);
    // Resetting the table removes the learned entry, so the same message now moves macro 2 to 0.
    core.getMidiLearnTable()->reset();
    core.onMidiController(15, 0);
    core.beginBlock();
    EXPECT_FLOAT_EQ(core.getParameter(P::macro2), 0.0f);
}

TEST_F(PluginBaseTest, ControllerMessagesToAnOpenEditorComeInOrder) {
    openEditor(true);
    // Discards whatever opening the editor posted, so that the count of two below covers the
    // controller alone.
    drainToUI();
    core.getMidiLearnTable()->setEntry(40, 9);
    // One controller move posts the value change first, type 49, and then a message of type 53
    // carrying the same parameter index. No beginBlock() is needed for either.
    core.onMidiController(40, 127);
    auto messages = drainToUI();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, 49);
    EXPECT_EQ(messages[1].type, 53);
    EXPECT_EQ(messages[1].index, 9);
}

TEST_F(PluginBaseTest, PresetActionsWithTheEditorClosedAndOpen) {
    MidiLearnTable& table = *core.getMidiLearnTable();
    // Controller 50 steps to the next preset; controller 51 picks the preset whose index is the
    // controller's value.
    table.setEntry(50, MidiLearnTable::kNextPreset);
    table.setEntry(51, MidiLearnTable::kPresetByValue);
    core.onMidiController(50, 127);
    core.onMidiController(50, 0);   // a release does not switch again
    core.onMidiController(51, 5);
    SwitchPresetRequest r;
    // With the editor closed the actions wait as requests, in the order they came. Stepping has
    // kind 2 and no index, -1; picking by value has kind 3 and index 5. The ignored release would
    // have shown up as a third request.
    ASSERT_TRUE(core.takeSwitchPresetRequest(r));
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.index, -1);
    EXPECT_TRUE(r.fromMidiLearn);
    ASSERT_TRUE(core.takeSwitchPresetRequest(r));
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.index, 5);
    EXPECT_FALSE(core.takeSwitchPresetRequest(r));

    // With the editor open the same two moves go out as messages to it, and the request queue must
    // stay empty, or the switch would be made twice.
    openEditor(true);
    drainToUI();
    core.onMidiController(50, 127);
    core.onMidiController(51, 5);
    auto messages = drainToUI();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, 59);
    EXPECT_EQ(messages[0].index, -11);
    EXPECT_EQ(messages[1].index, 5);
    EXPECT_FALSE(core.takeSwitchPresetRequest(r));
}

TEST_F(PluginBaseTest, LearnModeWithPresetButtonLearnsSelectByValueForIntermediateValues) {
    MidiLearnTable& table = *core.getMidiLearnTable();
    // A button sends the extremes, so 127 keeps the next-preset action that was captured. 64
    // points to a knob or fader, and the entry becomes select by value instead.
    for (int value : {64, 127}) {
        table.setLearnMode(true);
        // The capture in the first round starts a countdown that nothing here ticks down; without
        // this the second capture would be refused.
        table.setCountdown(0);
        table.captureTarget(MidiLearnTable::kNextPreset);
        core.onMidiController(60, value);
        EXPECT_EQ(table.getEntry(60), value == 64 ? MidiLearnTable::kPresetByValue : MidiLearnTable::kNextPreset) << value;
        EXPECT_FALSE(table.isLearnMode());
        // The editor is not open in this test, yet the message of type 54 is posted, unlike the
        // parameter notices.
        EXPECT_EQ(drainToUI().at(0).type, 54);
    }
}

TEST_F(PluginBaseTest, ParameterTextOfFilterModeFollowsFilterType) {
    // The factor is 1/999, one step of a stepped parameter, so twice that selects type 2.
    core.setParameter(P::flt1_type, 2 * 0.001001001f, false);   // filter 1 type 2
    char text[32];
    core.getParameterText(P::flt1_mode, 0.0f, text, sizeof text, nullptr);
    EXPECT_STREQ(text, "LP1");
    core.getParameterText(kParameterCount, 0.0f, text, sizeof text, nullptr);
    EXPECT_STREQ(text, "");
    // A buffer of 3 holds two characters and the terminating zero, so the rest of the text is
    // dropped.
    core.getParameterText(P::volume, 0.5f, text, 3, nullptr);
    EXPECT_STREQ(text, "50") << "cut to the buffer";
}

// The cases sit on both sides of the edges, such as 3 and 4, 441 and 442, 545 and 546, 651 and
// 652, 705 and 706. Index 652 is a single false between two true neighbours, and -1 gives true.
TEST_F(PluginBaseTest, CheckParameterClassRanges) {
    struct Case {
        int index;
        bool expected;
    } cases[] = {{0, false}, {3, false}, {4, true}, {441, true}, {442, false}, {522, true}, {527, true},
                 {545, true}, {546, false}, {626, true}, {631, true}, {651, true}, {652, false}, {653, true},
                 {705, false}, {706, true}, {-1, true}};
    for (const Case& c : cases) EXPECT_EQ(core.checkParameterClass(c.index), c.expected) << c.index;
}

TEST_F(PluginBaseTest, PresetLoadedWhileEditorClosedBecomesWorkingPreset) {
    ASSERT_TRUE(core.setActive(true));
    Preset preset;
    preset.setNameString("Loaded");
    // Starts from the core's current values, so volume is the one parameter the load changes.
    for (int i = 0; i < 725; ++i) preset.setParameter(i, core.getParameterInfo(i)->value);
    preset.setParameter(P::volume, 0.125f);
    OnPresetLoadedEvent loaded(&preset);
    // The load is applied while publish() runs; name and value are checked with no block in
    // between.
    core.getEventBus()->publish(&loaded);
    EXPECT_STREQ(core.getBank()->getCurrentPresetName(), "Loaded");
    EXPECT_FLOAT_EQ(core.getParameter(P::volume), 0.125f);

    openEditor(true);
    preset.setNameString("Ignored");
    core.getEventBus()->publish(&loaded);
    EXPECT_STREQ(core.getBank()->getCurrentPresetName(), "Loaded") << "the editor handles it while open";
}

// However a value that selects the comb filter reaches the engine (the host, the editor, a preset
// load, a state restore, an activation with it), the engine's comb lines are made and written on
// the thread that set it: at its next block the engine plays on them.
TEST(PluginBaseCombLines, EveryWayInGivesTheEngineItsLinesBeforeItsBlock) {
    // Option n of a stepped parameter is passed as n / 999.
    const float combo = float(FilterParams::Combo) / 999.0f;
    // The lambdas capture nothing, so they convert to plain function pointers; each one brings a
    // core from initialized to active with the comb selected, in its own order.
    const std::pair<const char*, void (*)(PluginBase&, float)> ways[] = {
        {"host", [](PluginBase& c, float v) { ASSERT_TRUE(c.setActive(true)); c.setParameter(P::flt1_type, v, false); }},
        {"editor", [](PluginBase& c, float v) {
             ASSERT_TRUE(c.setActive(true));
             c.postFromUI({FromUIType::SetParameter, P::flt2_type, v});
         }},
        {"reload", [](PluginBase& c, float v) {
             // Writes the bank's record directly, which passes by setParameter(), so the engine
             // learns of the value through the reload that follows.
             ASSERT_TRUE(c.setActive(true));
             c.getBank()->getParameterInfo(P::flt2_type)->setValue(v);
             c.reloadParameters(false);
         }},
        {"preset load", [](PluginBase& c, float v) {
             ASSERT_TRUE(c.setActive(true));
             Preset preset;
             for (int i = 0; i < 725; ++i) preset.setParameter(i, c.getParameterInfo(i)->value);
             preset.setParameter(P::flt1_type, v);
             OnPresetLoadedEvent loaded(&preset);
             c.getEventBus()->publish(&loaded);
         }},
        {"activation", [](PluginBase& c, float v) {
             // The value is set while no engine exists; activation has to pick it up and provide
             // the lines itself.
             c.setParameter(P::flt1_type, v, false);
             ASSERT_TRUE(c.setActive(true));
         }},
    };
    for (const auto& [way, set] : ways) {
        // Each way gets its own user data and core, so lines made by an earlier way cannot satisfy
        // the check.
        UserDataScope scope;
        PluginBase core;
        core.initialize();
        set(core, combo);
        // A failed assertion inside a lambda leaves just that lambda, so the engine is checked
        // here before it is used.
        ASSERT_NE(core.getEngine(), nullptr) << way;
        core.beginBlock();
        std::vector<float> left(128), right(128);
        core.getEngine()->process(left.data(), right.data(), 128);
        auto* filter = static_cast<ModuleFilter*>(core.getEngine()->module(APlugin::kFilter));
        EXPECT_TRUE(filter->combLinesProvided()) << way;
    }
    // A patch without the comb leaves them unmade.
    UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    // The counterpart to the cases above: another filter type goes through the same steps, which
    // shows that the check can also come out false.
    core.setParameter(P::flt1_type, float(FilterParams::Scorpio) / 999.0f, false);
    core.beginBlock();
    std::vector<float> left(128), right(128);
    core.getEngine()->process(left.data(), right.data(), 128);
    EXPECT_FALSE(static_cast<ModuleFilter*>(core.getEngine()->module(APlugin::kFilter))->combLinesProvided());
}

TEST_F(PluginBaseTest, StatusBlockIsWrittenOnlyWithAnEngine) {
    // The fixture does not activate the core, so there is no engine to report on and the status
    // values stay 0.
    core.updateStatusBlock(false);
    EXPECT_EQ(core.getStatusBlock().parameterValues, core.getParameterValues());
    for (int32_t v : core.getStatusBlock().values) EXPECT_EQ(v, 0);
}

}  // namespace

namespace {

// On a fresh user data folder initialization fills the configuration itself: the name becomes
// "init", and the 725 stored values equal the bank's defaults exactly.
TEST(PluginBaseConfig, WithoutDefaultPresetTheBankDefaultsBecomeIt) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    Config& config = *core.getConfig();
    EXPECT_EQ(config.getDefaultPresetName(), "init");
    for (int i = 0; i < 725; ++i) ASSERT_EQ(config.defaultPresetValues[size_t(i)], core.getBank()->getDefaultValues()[i]) << i;
}

TEST(PluginBaseConfig, ConfiguredDefaultPresetAndEditorSettingsAreTaken) {
    zelvo::test::UserDataScope scope;
    {
        // This configuration is saved before the core is constructed, so initialize() finds it on
        // disk as it would after an earlier session.
        Config config;
        config.load(true);
        // Begins with valid defaults and changes index 9, volume, to a value that can be
        // recognized after loading.
        std::array<float, 725> values = Config::parameterDefaults();
        values[9] = 0.125f;
        config.setDefaultPreset("My Default", values.data());
        config.themeId = 9;   // out of range: the chunk takes theme 0
        config.showPerfPanel = 0;
        config.guiScaleIndex = 3;
        ASSERT_TRUE(config.save());
    }
    PluginBase core;
    core.initialize();
    EXPECT_STREQ(core.getBank()->getCurrentPresetName(), "My Default");
    EXPECT_FLOAT_EQ(core.getParameter(P::volume), 0.125f);
    EXPECT_EQ(core.getChunk()->getThemeId(), 0);
    EXPECT_EQ(core.getChunk()->isPerfPanelShown(), 0);
    EXPECT_EQ(core.getChunk()->getGuiScale(), 3);
}

// Every load of a preset of the library adds one history row, on the thread that applies the load:
// a program change through the browser model, a load the browser published, never a load flagged to
// skip the history (from the history itself) nor one of a preset outside the library.
TEST_F(PluginBaseTest, PresetLoadsWithTheEditorClosedAreRecordedInTheHistoryOnce) {
    MetadataStorage& storage = *core.getMetadataStorage();
    zelvo::test::writeFile(std::filesystem::path(core.getConfig()->workspaceDir) / "Deep Bass.zvp2", "{\n  \"parameters\": {}\n}\n");
    // The file becomes a library row through this reindex; the search below then supplies the
    // database id that the later loads refer to.
    ASSERT_EQ(storage.reindex(true, true, "").code, 0);
    std::vector<PresetListItem> rows;
    storage.searchPresets(rows, "Deep Bass");
    ASSERT_EQ(rows.size(), 1u);
    const auto history = [&] { return zelvo::test::loadHistoryNames(storage); };

    // A program change: the request is taken at the next idle tick and the model loads the row.
    core.getPresetManagerModel()->browseList = {TableItem::fromPresetListItem(rows[0], -1, false)};
    core.getMidiLearnTable()->setEntry(51, MidiLearnTable::kPresetByValue);
    // The value 0 selects row 0 of the one-row browse list. For select by value 0 is an ordinary
    // index, unlike the release that the next-preset action ignores.
    core.onMidiController(51, 0);
    core.runIdleTasks();
    EXPECT_STREQ(core.getBank()->getCurrentPresetName(), "Deep Bass");
    EXPECT_EQ(history(), std::vector<std::string>{"Deep Bass"});

    // The program change has left one row. The first case adds a second for the same preset, so
    // repeated loads are not merged; the other two must leave the count at 2.
    struct Case {
        const char* what;
        int32_t databaseId;
        bool skipHistory;
        size_t rowsAfter;
    };
    const Case cases[] = {
        {"a load of a library preset", rows[0].id, false, 2},
        {"a load from the history", rows[0].id, true, 2},
        {"a file outside the library", -1, false, 2},
    };
    for (const Case& c : cases) {
        Preset preset;
        // The name is the same in each case, so the database id and the skip flag alone decide
        // whether a row is added.
        preset.setNameString("Deep Bass");
        preset.setDatabaseId(c.databaseId);
        OnPresetLoadedEvent loaded(&preset, -1, 0, c.skipHistory);
        core.getEventBus()->publish(&loaded);
        EXPECT_EQ(history().size(), c.rowsAfter) << c.what;
    }
}

// An old-form state restored into a workspace whose index cannot be written (its file read-only):
// the presets are written as files but not indexed. The console is told at once, and the editor's
// message box when the editor opens, once.
TEST_F(PluginBaseTest, PresetsOfARestoreThatCouldNotBeIndexedAreReportedOnTheConsoleAndInTheEditor) {
    Chunk& chunk = *core.getChunk();
    Bank& bank = *core.getBank();
    // Distinct names for all 128 slots let the restore be checked by counting the files it writes.
    for (int i = 0; i < 128; ++i) bank.getWorkingPreset(i)->setNameString("Old " + std::to_string(i));
    const char* out = nullptr;
    const size_t length = chunk.writeLegacyState(&out);
    ASSERT_GT(length, 0u);
    // Copies the bytes out first, since the same chunk is about to be overwritten by deserialize()
    // and should not read from a buffer it handed out.
    const std::string state(out, length);
    {
        // A write version above 2 in the database header makes the file read-only to SQLite, whoever
        // runs the test (a root user ignores the file's mode).
        std::fstream db(core.getMetadataStorage()->getDatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
        // Byte 18 of an SQLite header is the write version. The read version in byte 19 stays as
        // it was, so the index can still be opened and read.
        db.seekp(18);
        db.put(char(3));
        ASSERT_TRUE(db.good());
    }

    // As the host binding restores a chunk.
    ASSERT_EQ(chunk.deserialize(state.data(), state.size()), 1);
    core.requestStateReloadedNotice(chunk.getExportFailure());
    const std::filesystem::path exported = std::filesystem::path(core.getConfig()->workspaceDir) / "Old Projects Presets";
    size_t files = 0;
    // Walks subfolders too and counts regular files, so the folders themselves do not add to the
    // 128.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(exported)) files += entry.is_regular_file();
    EXPECT_EQ(files, 128u);

    // Stands in for the editor's message box and records each text. The cast in process() is valid
    // because the box is subscribed to the one event id that carries this event type; a null text
    // is recorded as an empty string.
    struct MessageBox : IEventProcessor {
        std::vector<std::string> texts;
        void process(IEvent* e) override {
            const std::string* text = static_cast<ShowMessageDialogEvent*>(e)->getText();
            texts.push_back(text ? *text : std::string());
        }
    } box;
    // The capture surrounds a single idle tick, so the console text must come from that tick and
    // not from a later one.
    testing::internal::CaptureStderr();
    core.runIdleTasks();  // the editor is closed
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("128 presets"), std::string::npos) << console;
    EXPECT_NE(console.find("could not be added to the library index"), std::string::npos) << console;

    // Subscribed after the console report, so the notice has to survive that first tick in order
    // to reach the box now.
    core.getEventBus()->subscribe(EventIds::ShowMessageDialog, &box);  // as the editor's message box does
    core.runIdleTasks();
    // A second tick checks that the notice is delivered once and not repeated.
    core.runIdleTasks();
    // The box is local while the core belongs to the fixture and outlives it, so it must be
    // unsubscribed before the test body ends.
    core.getEventBus()->unsubscribeAll(&box);
    ASSERT_EQ(box.texts.size(), 1u);
    // A search from position 0 backwards can match just at the start, so the text has to begin
    // with the count.
    EXPECT_EQ(box.texts.front().rfind("128 presets", 0), 0u) << box.texts.front();
}

}  // namespace
