// The factory library the build writes into the bundle, played as a musician tries it: every
// preset loads into the plug-in, plays its category's phrase audibly, cleanly and at the library's
// loudness, answers velocity, the mod wheel and its macros, sounds like its kind and unlike the
// others, and every parameter its table changes is heard. The sound checks run on an engine of
// their own (tools/factorygen/Audition), one fresh engine a render so equal input gives equal samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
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
#include "support/SignalAnalysis.h"
#include "support/TempDir.h"
#include "tools/factorygen/Audition.h"
#include "tools/factorygen/FactoryLibrary.h"
#include "tools/factorygen/SoundMeasures.h"
#include "tools/factorygen/Tryout.h"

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

// Every preset played as its category is played (tools/factorygen/Tryout.h), measured as a
// listener hears it, against the library's targets: a table of probes, one row a target, each run
// over every preset of a category. Each render is made once and measured once.
struct TouchProbe {
    const char* what;
    // An empty answer passes; else it says what was heard.
    std::function<std::string(const LibraryPreset&, const audition::Tryout&)> check;
};

std::string said(const char* format, double a, double b = 0.0, double c = 0.0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A control moved must be heard (1 dB of change in level, spectrum, width or envelope) and must not
// mute or blast the preset (10 LU).
std::string controlHeard(const audition::Heard& rest, const audition::Heard& moved) {
    const double change = audition::soundChange(rest, moved), step = moved.loudness - rest.loudness;
    if (change < 1.0) return said("changes the render by only %.2f dB", change);
    if (std::fabs(step) > 10.0) return said("moves the loudness by %+.1f LU", step);
    if (moved.peakDb > -1.0) return said("peaks at %.1f dBFS", moved.peakDb);
    return {};
}

// The share of energy a kind of sound must put in a band on its category's phrase: presets whose
// name holds word (any preset of the category for an empty word).
struct BandTarget {
    const char* category;
    const char* word;
    double hz;
    bool above;
    double share;
};
const BandTarget kBandTargets[] = {
    {"Drums", "Snare", 1500.0, true, 0.15}, {"Drums", "Clap", 1500.0, true, 0.15}, {"Drums", "Hat", 3000.0, true, 0.70},
    {"Bass", "", 250.0, false, 0.40},       {"Lead", "", 1000.0, false, 0.10},
};

// The bursts a hit opens with: on the level of 1 ms frames over the first 50 ms after the first
// note starts, a rise of 20 dB above the lowest frame since the last burst fell away starts a burst,
// and a fall of 20 dB below that burst's loudest frame ends it. The frame-to-frame flicker of noise
// stays well inside 20 dB; the gaps between a clap's bursts do not.
int burstsAtFirstHit(const audition::Stereo& s, const Phrase& phrase) {
    int from = -1;
    for (const PhraseEvent& e : phrase.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) {
            from = e.frame;
            break;
        }
    const int frame = static_cast<int>(audition::kRate / 1000.0f);
    if (from < 0 || from + 50 * frame > static_cast<int>(s.left.size())) return 0;
    int bursts = 0;
    bool inBurst = false;
    double lowest = -120.0, loudest = -120.0;
    for (int k = 0; k < 50; ++k) {
        double energy = 0.0;
        for (int i = from + k * frame; i < from + (k + 1) * frame; ++i)
            energy += double(s.left[size_t(i)]) * s.left[size_t(i)] + double(s.right[size_t(i)]) * s.right[size_t(i)];
        const double level = std::max(-120.0, 10.0 * std::log10(std::max(energy / (2.0 * frame), 1e-30)));
        if (!inBurst) {
            lowest = std::min(lowest, level);
            if (level >= lowest + 20.0) {
                ++bursts;
                inBurst = true;
                loudest = level;
            }
        } else {
            loudest = std::max(loudest, level);
            if (level <= loudest - 20.0) {
                inBurst = false;
                lowest = level;
            }
        }
    }
    return bursts;
}

std::string macroProbe(int k, const audition::Tryout& t) {
    std::string heard = controlHeard(t.rest, t.macro[k]);
    return heard.empty() ? heard : said("from %.2f to %.0f: ", t.macroFrom[k], t.macroTo[k]) + heard;
}

// What a preset's notes say a control does: the words after "Wheel:" (or "Velocity:", "Macro 2:"...)
// up to the next full stop.
std::string noteOf(const std::string& notes, const std::string& control) {
    const size_t at = notes.find(control + ":");
    if (at == std::string::npos) return {};
    const size_t from = at + control.size() + 1;
    return notes.substr(from, notes.find('.', from) - from);
}

bool saysAny(const std::string& note, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return note.find(w) != std::string::npos; });
}

// A control turned from down to up does what its note promises: a note that promises brightness
// ("brighter", "brightness", "click", "sweeps up") does not make it darker (the spectral centroid falls
// 5 % at most), one that promises presence ("level", "louder", "comes forward") no quieter (0.5 LU).
std::string goesAsItsNoteSays(const std::string& note, const audition::Heard& down, const audition::Heard& up) {
    const double brighter = audition::centroidHz(up) / std::max(1.0, audition::centroidHz(down)) - 1.0;
    const double louder = up.loudness - down.loudness;
    if (saysAny(note, {"brighter", "brightness", "click", "sweeps up"}) && brighter < -0.05)
        return "'" + note + "' but" + said(" %+.0f %% centroid", 100.0 * brighter);
    if (saysAny(note, {"level", "louder", "comes forward"}) && louder < -0.5)
        return "'" + note + "' but" + said(" %+.1f LU", louder);
    return {};
}

// The level of a render's tail, 0.2 to 1.2 s after the phrase's last note ends, against the render's
// loudness (dB, from the 20 ms level envelope): how much of a room or a hall is left to hear.
double tailDb(const audition::Heard& h, const Phrase& phrase) {
    int lastOff = 0;
    for (const PhraseEvent& e : phrase.events)
        if ((e.status & 0xF0) == 0x80) lastOff = std::max(lastOff, e.frame);
    const int frame = static_cast<int>(0.02 * audition::kRate);
    const size_t from = size_t((lastOff + int(0.2 * audition::kRate)) / frame), to = size_t((lastOff + int(1.2 * audition::kRate)) / frame);
    double energy = 0.0;
    int count = 0;
    for (size_t i = from; i < to && i < h.envelopeDb.size(); ++i) energy += std::pow(10.0, h.envelopeDb[i] / 10.0), ++count;
    return count > 0 && energy > 0.0 ? 10.0 * std::log10(energy / count) - h.loudness : -200.0;
}

// Clicks where a line changes notes (support/SignalAnalysis.h), on a phrase's note starts and ends.
double stepAtNoteChangesDb(const audition::Stereo& s, const Phrase& phrase) {
    std::vector<int> starts;
    int last = 0;
    for (const PhraseEvent& e : phrase.events) {
        if ((e.status & 0xF0) == 0x90) starts.push_back(e.frame);
        if ((e.status & 0xF0) == 0x80) last = std::max(last, e.frame);
    }
    return zelvo::test::stepAtNoteChangesDb(s.left, s.right, audition::kRate, std::move(starts), last);
}

// The chord a player lands on with both hands at full force: C3 E3 G3 C4 E4 G4 C5 at velocity 127.
std::vector<int> fullChord() { return {48, 52, 55, 60, 64, 67, 72}; }

const std::vector<TouchProbe>& touchProbes() {
    static const std::vector<TouchProbe> probes = {
        {"plays cleanly at or under -1 dBFS",
         [](const LibraryPreset&, const audition::Tryout& t) {
             if (!t.rest.finite) return std::string("is not finite");
             if (t.rest.loudness < -60.0) return said("is barely audible (%.1f LUFS)", t.rest.loudness);
             if (t.rest.peakDb > -1.0) return said("peaks at %.1f dBFS", t.rest.peakDb);
             if (std::fabs(t.rest.dc) > 1e-3) return said("carries DC %.4f", t.rest.dc);
             return std::string();
         }},
        {"mod wheel at 127", [](const LibraryPreset&, const audition::Tryout& t) { return controlHeard(t.rest, t.wheel); }},
        {"Macro 1 at its other end", [](const LibraryPreset&, const audition::Tryout& t) { return macroProbe(0, t); }},
        {"Macro 2 at its other end", [](const LibraryPreset&, const audition::Tryout& t) { return macroProbe(1, t); }},
        {"Macro 3 at its other end", [](const LibraryPreset&, const audition::Tryout& t) { return macroProbe(2, t); }},
        {"Macro 4 at its other end", [](const LibraryPreset&, const audition::Tryout& t) { return macroProbe(3, t); }},
        {"velocity 40 to 120: 2 LU louder or 15 % brighter",
         [](const LibraryPreset&, const audition::Tryout& t) {
             const double louder = t.hard.loudness - t.soft.loudness;
             const double brighter = audition::centroidHz(t.hard) / std::max(1.0, audition::centroidHz(t.soft)) - 1.0;
             if (louder < -0.5 || (louder < 2.0 && brighter < 0.15))
                 return said("%+.1f LU, %+.0f %% centroid", louder, 100.0 * brighter);
             return std::string();
         }},
        {"energy where its kind of sound has it",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             for (const BandTarget& b : kBandTargets) {
                 if (p.category != b.category || p.name.find(b.word) == std::string::npos) continue;
                 const double below = audition::shareBelow(t.rest, b.hz), share = b.above ? 1.0 - below : below;
                 if (share < b.share)
                     return said("%.0f %% of its energy", 100.0 * share) + (b.above ? " above " : " below ") +
                            said("%.0f Hz, wanted %.0f %%", b.hz, 100.0 * b.share);
             }
             return std::string();
         }},
        {"wheel, velocity and macros go the way the notes say",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             std::string heard = goesAsItsNoteSays(noteOf(p.notes, "Wheel"), t.rest, t.wheel);
             if (heard.empty()) heard = goesAsItsNoteSays(noteOf(p.notes, "Velocity"), t.soft, t.hard);
             for (int k = 0; k < 4 && heard.empty(); ++k) {
                 // The note says what turning the macro up does.
                 const bool up = t.macroTo[k] > t.macroFrom[k];
                 heard = goesAsItsNoteSays(noteOf(p.notes, "Macro " + std::to_string(k + 1)), up ? t.rest : t.macro[k],
                                           up ? t.macro[k] : t.rest);
             }
             return heard;
         }},
        {"a reverb or room on a macro is heard in the tail",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             const Phrase phrase = audition::categoryPhrase(p.category);
             for (int k = 0; k < 4; ++k) {
                 const std::string note = noteOf(p.notes, "Macro " + std::to_string(k + 1));
                 if (note != " reverb" && note != " room") continue;
                 // Turned up, the tail stands within 20 dB of the phrase's loudness, and either rises
                 // 3 dB or is already a full tail (within 12 dB: a pad's own release).
                 const bool up = t.macroTo[k] > t.macroFrom[k];
                 const double wet = tailDb(up ? t.macro[k] : t.rest, phrase), dry = tailDb(up ? t.rest : t.macro[k], phrase);
                 if (wet < -20.0 || (wet - dry < 3.0 && wet < -12.0))
                     return said("Macro %.0f leaves a tail %.1f dB under the loudness, %+.1f dB against it turned down", k + 1, -wet,
                                 wet - dry);
             }
             return std::string();
         }},
        {"the wheel and the macros each sound different",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             const audition::Heard* controls[5] = {&t.wheel, &t.macro[0], &t.macro[1], &t.macro[2], &t.macro[3]};
             const char* names[5] = {"Wheel", "Macro 1", "Macro 2", "Macro 3", "Macro 4"};
             for (int a = 0; a < 5; ++a)
                 for (int b = a + 1; b < 5; ++b)
                     if (audition::soundChange(*controls[a], *controls[b]) < 1e-9 &&
                         noteOf(p.notes, names[b]).find(std::string("as the ") + (a == 0 ? "wheel" : names[a])) == std::string::npos)
                         return std::string(names[a]) + " and " + names[b] + " render the same and the notes do not say so";
             return std::string();
         }},
        {"a seven-note chord at velocity 127 peaks at or under 0 dBFS",
         [](const LibraryPreset& p, const audition::Tryout&) {
             if (p.category == "Drums" || p.category == "Bass") return std::string();
             const audition::Measures m = audition::measure(audition::render(p.values.data(), audition::chord(fullChord(), 127, 1.0, 1.0)));
             if (m.peakDb > 0.0) return said("peaks at %+.1f dBFS", m.peakDb);
             return std::string();
         }},
        {"a line changes notes without a click",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             if (p.category != "Bass" && p.category != "Lead") return std::string();
             const double step = stepAtNoteChangesDb(t.restSamples, audition::categoryPhrase(p.category));
             if (step > 6.0) return said("steps %.1f dB above its own sound's sample-to-sample jumps at a note change", step);
             return std::string();
         }},
        {"a clap opens with three to five bursts",
         [](const LibraryPreset& p, const audition::Tryout& t) {
             if (p.category != "Drums" || p.name.find("Clap") == std::string::npos) return std::string();
             const int bursts = burstsAtFirstHit(t.restSamples, audition::categoryPhrase(p.category));
             if (bursts < 3 || bursts > 5) return said("opens with %.0f bursts in 50 ms", bursts);
             return std::string();
         }},
    };
    return probes;
}

class FactoryTouch : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryTouch, EveryControlVelocityAndBandMeetsItsTarget) {
    const std::vector<const LibraryPreset*> presets = inCategory(GetParam());
    ASSERT_FALSE(presets.empty());
    for (const LibraryPreset* p : presets) {
        const audition::Tryout t = audition::tryout(p->values.data(), p->category,
                                                        p->category == "Drums" || p->category == "Bass" || p->category == "Lead");
        for (const TouchProbe& probe : touchProbes()) {
            const std::string heard = probe.check(*p, t);
            EXPECT_TRUE(heard.empty()) << p->name << ", " << probe.what << ": " << heard;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Library, FactoryTouch, ::testing::ValuesIn(kCategories),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Across the library: every preset, played as its category is, within 3 LU of the library's median
// loudness, and no two presets closer than 8 dB by sound on the Keys phrase (the closed and the open
// hat are one instrument and may be).
TEST(FactoryLibrary, PresetsPlayEvenInLoudnessAndSoundApart) {
    std::vector<audition::Tryout> tries;
    std::vector<double> levels;
    for (const LibraryPreset& p : library()) {
        tries.push_back(audition::tryoutPhrases(p.values.data(), p.category));
        levels.push_back(tries.back().rest.loudness);
    }
    ASSERT_EQ(tries.size(), 48u);
    std::sort(levels.begin(), levels.end());
    const double median = 0.5 * (levels[23] + levels[24]);
    const std::set<std::pair<std::string, std::string>> kinship = {{"Closed Hat", "Open Hat"}};
    for (size_t i = 0; i < tries.size(); ++i) {
        const LibraryPreset& p = library()[i];
        EXPECT_NEAR(tries[i].rest.loudness, median, 3.0) << p.name << " against the library's median " << median << " LUFS";
        EXPECT_LE(tries[i].rest.peakDb, -1.0) << p.name;
        for (size_t j = i + 1; j < tries.size(); ++j) {
            const LibraryPreset& q = library()[j];
            if (kinship.count({p.name, q.name}) || kinship.count({q.name, p.name})) continue;
            EXPECT_GE(audition::soundDistance(tries[i].compared, tries[j].compared), 8.0) << p.name << " sounds like " << q.name;
        }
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

// A phrase played by the plug-in as zelvo-host renders a preset: the file loaded, a moment with the
// transport stopped and no MIDI, then the phrase with the transport running at 120 BPM.
audition::Stereo playInPlugin(const std::string& file, const Phrase& phrase) {
    TestHost host;
    host.rate = audition::kRate;
    audition::Stereo out;
    auto plugin = host.makeInstance();
    if (!plugin) return ADD_FAILURE() << "no instance", out;
    std::string error;
    if (plugin->loadPresetFile(file.c_str(), &error) != kAaxOk) return ADD_FAILURE() << file << ": " << error, out;
    plugin->onIdle();
    constexpr int kBlock = audition::kBlock;
    host.playing = false;
    for (int done = 0; done < 512; done += kBlock) {
        host.render(*plugin, kBlock);
        plugin->onIdle();
    }
    host.playing = true;
    std::vector<PhraseEvent> events = phrase.events;
    std::stable_sort(events.begin(), events.end(), [](const PhraseEvent& a, const PhraseEvent& b) { return a.frame < b.frame; });
    size_t next = 0;
    for (int first = 0; first < phrase.frames; first += kBlock) {
        const int n = std::min(kBlock, phrase.frames - first);
        for (; next < events.size() && events[next].frame < first + n; ++next)
            host.midi(uint32_t(std::max(0, events[next].frame - first)), {events[next].status, events[next].data1, events[next].data2});
        host.ticks = std::llround(first / double(host.rate) * 2.0 * double(kAaxTicksPerQuarter));
        host.render(*plugin, n);
        plugin->onIdle();
        out.left.insert(out.left.end(), host.left.begin(), host.left.end());
        out.right.insert(out.right.end(), host.right.begin(), host.right.end());
    }
    return out;
}

// The library's measure hears a preset as the plug-in plays it once loaded: every preset measures the
// same loudness on its category's phrase in the audition as in the plug-in, within 0.3 LU. The FM
// presets (Slow Tide, Electric Tines, FM Punch) are where it shows when the first notes start on
// values still gliding from the init patch.
TEST(FactoryLibrary, TheAuditionHearsAPresetAsThePluginPlaysIt) {
    UserDataScope scope;
    for (const LibraryPreset& p : library()) {
        const Phrase phrase = audition::categoryPhrase(p.category);
        const double heard = audition::integratedLoudness(audition::render(p.values.data(), phrase));
        const double played = audition::integratedLoudness(playInPlugin(p.file, phrase));
        EXPECT_NEAR(heard, played, 0.3) << p.name << ": the audition hears " << heard << " LUFS, the plug-in plays " << played;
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
