// The factory library the build writes into the bundle, played as a musician tries it: every
// preset loads into the plug-in, plays the standard phrase (a chord, then a melody) audibly,
// cleanly and at the library's level, answers velocity and the mod wheel, and every parameter
// its table changes is heard. The sound checks run on an engine of their own (tools/factorygen/
// Audition), short renders, one fresh engine a render so equal input gives equal samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "TestHost.h"
#include "core/EventBus.h"
#include "core/ParameterTable.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/TempDir.h"
#include "tools/factorygen/Audition.h"
#include "tools/factorygen/FactoryLibrary.h"

namespace zelvo::test {
namespace {

struct LibraryPreset {
    std::string category, name, file;
    std::vector<float> values;   // all 725
    std::string notes;
};

// The bundle's presets, read once.
const std::vector<LibraryPreset>& library() {
    static const std::vector<LibraryPreset> presets = [] {
        std::vector<LibraryPreset> out;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_FACTORY_PRESETS_PATH))
            if (entry.is_regular_file() && entry.path().extension() == ".zvp2") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        Bank bank;
        bank.initPresets();
        for (const auto& file : files) {
            std::string error;
            std::unique_ptr<Preset> preset = readPresetFile(file.string(), bank, &error);
            if (!preset) {
                ADD_FAILURE() << file << ": " << error;
                continue;
            }
            LibraryPreset p;
            p.category = file.parent_path().filename().string();
            p.name = preset->getName();
            p.file = file.string();
            p.values.assign(preset->getParameters(), preset->getParameters() + kParameterCount);
            p.notes = preset->getNotes();
            out.push_back(std::move(p));
        }
        return out;
    }();
    return presets;
}

std::vector<const LibraryPreset*> inCategory(const std::string& category) {
    std::vector<const LibraryPreset*> out;
    for (const LibraryPreset& p : library())
        if (p.category == category) out.push_back(&p);
    return out;
}

const std::vector<std::string> kCategories = {"Arpeggio", "Bass", "Drums", "FX", "Keys", "Lead", "Pad", "Pluck"};

// The standard phrase of every preset, rendered once: its measures and its loudness, by name.
struct PhraseResult {
    audition::Measures measures;
    double loudnessDb = -200.0;
};
const std::map<std::string, PhraseResult>& standardPhrases() {
    static const std::map<std::string, PhraseResult> results = [] {
        std::map<std::string, PhraseResult> m;
        for (const LibraryPreset& p : library()) {
            const audition::Stereo s = audition::render(p.values.data(), audition::standardPhrase());
            m[p.name] = {audition::measure(s), audition::playingLoudnessDb(s)};
        }
        return m;
    }();
    return results;
}

// Whether a probe tells two renders apart: a level step of 1 dB or a move of the spectral
// centroid by a tenth.
bool differ(const audition::Measures& a, const audition::Measures& b) {
    return std::fabs(a.rmsDb - b.rmsDb) >= 1.0 ||
           std::fabs(a.centroidHz - b.centroidHz) >= 0.1 * std::max(a.centroidHz, b.centroidHz);
}

TEST(FactoryLibrary, HoldsSixPresetsInEachOfEightCategoriesWithMacroNotes) {
    ASSERT_EQ(library().size(), 48u);
    std::set<std::string> names;
    for (const std::string& category : kCategories) EXPECT_EQ(inCategory(category).size(), 6u) << category;
    for (const LibraryPreset& p : library()) {
        EXPECT_TRUE(names.insert(p.name).second) << "two presets named " << p.name;
        for (const char* macro : {"Macro 1", "Macro 2", "Macro 3", "Macro 4", "Velocity", "Wheel"})
            EXPECT_NE(p.notes.find(macro), std::string::npos) << p.name << "'s notes do not say what " << macro << " does";
    }
}

TEST(FactoryLibrary, EveryPresetLoadsIntoThePluginAndPlays) {
    UserDataScope scope;
    TestHost host;
    for (const LibraryPreset& p : library()) {
        auto plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        PluginBase* core = plugin->getCore();
        std::string error;
        std::unique_ptr<Preset> preset = readPresetFile(p.file, *core->getBank(), &error);
        ASSERT_TRUE(preset) << p.file << ": " << error;
        core->getBank()->loadPreset(preset.get(), false);
        core->reloadParameters(true);
        constexpr int kBlock = 512;
        // A moment passes between loading and playing, as in a host.
        for (int block = 0; block < 4; ++block) host.render(*plugin, kBlock);
        float peak = 0.f;
        bool finite = true;
        for (int block = 0; block < 40; ++block) {
            if (block == 0)
                for (uint8_t note : {48, 55, 63}) host.midi(0, {0x90, note, 100});
            if (block == 30)
                for (uint8_t note : {48, 55, 63}) host.midi(0, {0x80, note, 0});
            host.render(*plugin, kBlock);
            // The transport moves on as in a playing host (the arpeggiators follow it): 120 BPM,
            // 960000 ticks a quarter note.
            host.ticks += int64_t(kBlock * 960000.0 / (0.5 * host.rate));
            for (int i = 0; i < kBlock; ++i)
                for (float v : {host.left[size_t(i)], host.right[size_t(i)]}) {
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
        }
        EXPECT_TRUE(finite) << p.name;
        EXPECT_GT(peak, 1e-3f) << p.name << " is silent in the plug-in";
        EXPECT_LT(peak, 0.89f) << p.name << " peaks above -1 dBFS in the plug-in";
    }
}

TEST(FactoryLibrary, StandardPhraseIsCleanAndEvenInLevel) {
    std::vector<double> levels;
    for (const auto& [name, result] : standardPhrases()) levels.push_back(result.loudnessDb);
    ASSERT_EQ(levels.size(), library().size());
    std::sort(levels.begin(), levels.end());
    const double median = levels[levels.size() / 2];
    for (const auto& [name, result] : standardPhrases()) {
        const audition::Measures& m = result.measures;
        EXPECT_TRUE(m.finite) << name;
        EXPECT_GT(m.rmsDb, -60.0) << name << " is not audible";
        EXPECT_LT(m.peakDb, -1.0) << name << " peaks at " << m.peakDb << " dBFS";
        EXPECT_LT(std::fabs(m.dc), 1e-3) << name << " carries DC";
        EXPECT_NEAR(result.loudnessDb, median, 3.0) << name << " against the library's median " << median << " dBFS";
    }
}

TEST(FactoryLibrary, EveryPresetAnswersVelocityAndTheModWheel) {
    for (const LibraryPreset& p : library()) {
        const auto soft = audition::measure(audition::render(p.values.data(), audition::velocityProbe(40)));
        const auto hard = audition::measure(audition::render(p.values.data(), audition::velocityProbe(120)));
        EXPECT_TRUE(differ(soft, hard)) << p.name << ": velocity 40 " << soft.rmsDb << " dB " << soft.centroidHz
                                        << " Hz, velocity 120 " << hard.rmsDb << " dB " << hard.centroidHz << " Hz";
        EXPECT_GT(hard.rmsDb, soft.rmsDb - 0.5) << p.name << " is quieter when struck harder";
        const auto down = audition::measure(audition::render(p.values.data(), audition::wheelProbe(0)));
        const auto up = audition::measure(audition::render(p.values.data(), audition::wheelProbe(127)));
        EXPECT_TRUE(differ(down, up)) << p.name << ": wheel 0 " << down.rmsDb << " dB " << down.centroidHz
                                      << " Hz, wheel 127 " << up.rmsDb << " dB " << up.centroidHz << " Hz";
    }
}

TEST(FactoryLibrary, ChordPresetsSoundAllSixNotes) {
    for (const char* category : {"Pad", "Keys", "Pluck"})
        for (const LibraryPreset* p : inCategory(category)) {
            const auto s = audition::render(p->values.data(), audition::chord(audition::sixNoteChord(), 100, 0.5, 0.2));
            EXPECT_EQ(s.mostKeysVoiced, 6) << p->name << " drops notes of a six-note chord";
        }
    // The arpeggios walk through every held key.
    for (const LibraryPreset* p : inCategory("Arpeggio")) {
        const auto s = audition::render(p->values.data(), audition::chord(audition::sixNoteChord(), 100, 3.0, 0.3));
        std::set<int> classes;
        for (int key : s.noteStarts) classes.insert(key % 12);
        for (int key : audition::sixNoteChord()) EXPECT_TRUE(classes.count(key % 12)) << p->name << " never plays key " << key;
    }
}

TEST(FactoryLibrary, ArpeggioPresetsPlayNotesThePlayerDidNotHold) {
    const std::vector<int> held = {48, 52, 55};
    for (const LibraryPreset* p : inCategory("Arpeggio")) {
        const auto s = audition::render(p->values.data(), audition::chord(held, 100, 2.0, 0.3));
        std::set<int> extra;
        for (int key : s.noteStarts)
            if (std::find(held.begin(), held.end(), key) == held.end()) extra.insert(key);
        EXPECT_GE(s.noteStarts.size(), 8u) << p->name << " plays " << s.noteStarts.size() << " notes in 2 s";
        EXPECT_FALSE(extra.empty()) << p->name << " plays only the held keys";
    }
    // And a preset without the arpeggiator plays what is held, once.
    for (const LibraryPreset* p : inCategory("Keys")) {
        const auto s = audition::render(p->values.data(), audition::chord(held, 100, 2.0, 0.3));
        EXPECT_EQ(s.noteStarts.size(), held.size()) << p->name;
    }
}

// Every parameter a preset's table changes from the init patch changes what the preset sounds
// like: the probe rendered with that one parameter back at its init value differs from the preset's
// own render by more than -60 dB. The macros stand at 0.6 as a player would turn them (unless the
// preset sets them), so their routes are heard. One category a test, so ctest runs them side by side.
class FactorySettings : public ::testing::TestWithParam<std::string> {};

TEST_P(FactorySettings, EveryChangedParameterIsHeard) {
    std::vector<PresetTable> tables;
    std::string error;
    ASSERT_TRUE(readFactoryTables(factorySourceFolder(), &tables, &error)) << error;
    const Phrase probe = audition::settingsProbe();
    int checked = 0;
    for (const PresetTable& table : tables) {
        if (table.category != GetParam()) continue;
        std::vector<float> values(kParameterCount);
        for (int i = 0; i < kParameterCount; ++i) values[size_t(i)] = parameterDefinition(i).initialValue();
        for (const PresetSetting& s : table.settings) values[size_t(s.index)] = s.value;
        for (int k = 0; k < 4; ++k) {
            const int macro = P::macro1 + k;
            const bool set = std::any_of(table.settings.begin(), table.settings.end(), [&](const PresetSetting& s) { return s.index == macro; });
            if (!set) values[size_t(macro)] = 0.6f;
        }
        const audition::Stereo reference = audition::render(values.data(), probe);
        double energy = 0.0;
        for (size_t i = 0; i < reference.left.size(); ++i)
            energy += double(reference.left[i]) * reference.left[i] + double(reference.right[i]) * reference.right[i];
        for (const PresetSetting& s : table.settings) {
            std::vector<float> without = values;
            without[size_t(s.index)] = parameterDefinition(s.index).initialValue();
            const audition::Stereo other = audition::render(without.data(), probe);
            double difference = 0.0;
            for (size_t i = 0; i < reference.left.size(); ++i) {
                const double l = reference.left[i] - other.left[i], r = reference.right[i] - other.right[i];
                difference += l * l + r * r;
            }
            EXPECT_GT(difference, 1e-6 * energy) << table.name << ": " << s.name << " = " << s.text << " changes nothing heard ("
                                                 << 10.0 * std::log10(std::max(difference, 1e-30) / energy) << " dB)";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no presets in " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Library, FactorySettings, ::testing::ValuesIn(kCategories),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zelvo::test

namespace zelvo::test {
namespace {

// An arpeggio preset loaded just before the first note, so that both reach the engine in one
// block, plays: the arpeggiator switches on in that block and still takes the key.
TEST(FactoryLibrary, ArpeggioPresetLoadedWithTheFirstNotePlays) {
    UserDataScope scope;
    TestHost host;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_FACTORY_PRESETS_PATH))
        if (entry.is_regular_file() && entry.path().extension() == ".zvp2" &&
            entry.path().parent_path().filename() == "Arpeggio")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        host.render(*plugin, 512);
        std::string error;
        ASSERT_EQ(plugin->loadPresetFile(file.string().c_str(), &error), kAaxOk) << file << ": " << error;
        host.midi(0, {0x90, 60, 110});
        float peak = 0.0f;
        for (int block = 0; block < 60; ++block) {
            host.render(*plugin, 512);
            for (float x : host.left) peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.01f) << file.filename() << " is silent";
    }
}

// A host's request to load a preset file gives the instance what picking the same file in the browser
// gives it: every factory preset, rendered after each kind of load, gives the same samples.
TEST(FactoryLibrary, AHostPresetLoadSoundsAsTheBrowsersLoad) {
    UserDataScope scope;
    TestHost host;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_FACTORY_PRESETS_PATH))
        if (entry.is_regular_file() && entry.path().extension() == ".zvp2") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    auto play = [&](Zelvo_Parameters& plugin) {
        std::vector<float> out;
        for (int block = 0; block < 24; ++block) {
            if (block == 1)
                for (uint8_t note : {48, 55, 64}) host.midi(7, {0x90, note, 110});
            if (block == 16)
                for (uint8_t note : {48, 55, 64}) host.midi(0, {0x80, note, 0});
            host.render(plugin, 512);
            out.insert(out.end(), host.left.begin(), host.left.end());
            out.insert(out.end(), host.right.begin(), host.right.end());
            plugin.onIdle();
        }
        return out;
    };
    for (const auto& file : files) {
        auto byBrowser = host.makeInstance();
        auto byHost = host.makeInstance();
        ASSERT_TRUE(byBrowser && byHost);
        // The browser's reader, its clamping and its load notice on the instance's bus.
        PluginBase* core = byBrowser->getCore();
        std::string error;
        std::unique_ptr<Preset> preset = core->getPresetManagerModel()->loadPresetFile(file.string(), *core->getBank(), error);
        ASSERT_TRUE(preset) << file << ": " << error;
        preset->clampToParameterRanges(*core->getBank());
        OnPresetLoadedEvent loaded(preset.get(), 0, 1, true);
        core->getEventBus()->publish(&loaded);
        byBrowser->onIdle();
        ASSERT_EQ(byHost->loadPresetFile(file.string().c_str(), &error), kAaxOk) << file << ": " << error;
        byHost->onIdle();
        const std::vector<float> a = play(*byBrowser), b = play(*byHost);
        EXPECT_TRUE(a == b) << file;
        double value = -1;
        ASSERT_EQ(byHost->parameterValue("volume", &value), kAaxOk);
        EXPECT_FLOAT_EQ(float(value), core->getParameter(byHost->getParameterIndex("volume"))) << file;
    }
    // A file that is no preset is refused with the browser's message.
    TempDir dir;
    zelvo::test::writeFile(dir.path() / "broken.zvp2", "{\"parameters\": ");
    auto plugin = host.makeInstance();
    std::string error;
    EXPECT_NE(plugin->loadPresetFile((dir.path() / "broken.zvp2").c_str(), &error), kAaxOk);
    EXPECT_EQ(error, kPresetLoadErrorText);
}

}  // namespace
}  // namespace zelvo::test
