// The host's block size is how the audio is cut, not part of the music: the same phrase rendered in
// blocks of any size gives the same signal. Random start phases, the analog start of the
// oscillators, pitch drift and a self-oscillating filter are all on, since each of them once made
// the sound depend on how the host cut its blocks (differences up to 0.47 and a resonant level
// halved at some block sizes).
//
// Bound: the renders are not identical sample for sample. A held note's oscillator steps its phase in
// fixed point across a block and converts it at the block's ends, while a block with a note start
// steps it per sample in floats; where the blocks end decides which samples take which path, which
// leaves the phase a rounding walk apart (measured: the difference's energy 56 dB below the
// signal's, -34 dB where a self-oscillating filter rings on that difference). The bound is -50 dB
// (-30 dB with resonance), and each render's level within 0.05 dB; before the starts were drawn in
// note order the differences reached 0 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EngineHarness.h"
#include "bench/PatchArgs.h"
#include "core/ParameterTable.h"
#include "tools/factorygen/PresetTable.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kWarmUpFrames = 8192;   // the same for every block size: the smoothers settle in it
constexpr int kPhraseFrames = 30000;

struct Event {
    int frame;       // from the end of the warm-up
    int note;
    int velocity;    // 0: release
};

// A chord at one instant, notes joining it within a second (the analog start reads a sounding
// reader's phase), a second chord spread over a few hundred samples (restarts of several voices
// at different times inside one large block), releases between, and a note after a long rest.
const std::vector<Event>& phrase() {
    static const std::vector<Event> events = {
        {101, 48, 100}, {101, 55, 90},  {101, 60, 110}, {101, 64, 80},
        {3011, 67, 100}, {5477, 72, 70},
        {9001, 48, 0},  {9001, 55, 0},  {9310, 60, 0},  {9311, 64, 0},
        {11003, 50, 120}, {11040, 57, 100}, {11170, 62, 90}, {11333, 65, 60}, {11334, 69, 100},
        {16000, 67, 0}, {16000, 72, 0},
        {19999, 50, 0}, {20100, 57, 0}, {20201, 62, 0}, {20302, 65, 0}, {20303, 69, 0},
        {26000, 53, 127},
    };
    return events;
}

// Voices that sound, fall silent and start again: a chord, another one over it while the first
// still rings out (new voices, from silence, in the middle of a block), and after both have died
// away a third one spread over a few hundred samples, which takes the first chord's voices again
// within a second of their last start. The third comes more than the largest block after the
// second's sound ended, so that every block size finds the same voices idle.
const std::vector<Event>& restarts() {
    static const std::vector<Event> events = [] {
        std::vector<Event> e;
        const int first[] = {48, 52, 55, 60, 64, 67, 72}, second[] = {50, 53, 57, 62, 65, 69, 74};
        const int third[] = {47, 50, 55, 59, 62, 67, 71};
        for (int n : first) e.push_back({101, n, 100});
        for (int n : first) e.push_back({5000, n, 0});
        for (int n : second) e.push_back({5950, n, 90});
        for (int n : second) e.push_back({8000, n, 0});
        for (int k = 0; k < 7; ++k) e.push_back({19000 + 47 * k, third[k], 110 - 5 * k});
        return e;
    }();
    return events;
}

// Two notes half a second apart, the second long after the first has died away: a voice that
// plays alone (mono, or one voice) starts the second from silence, on the same voice.
const std::vector<Event>& twoNotes() {
    static const std::vector<Event> events = {{101, 45, 100}, {7000, 45, 0}, {24101, 52, 100}, {29000, 52, 0}};
    return events;
}

struct Stereo {
    std::vector<float> left, right;
};

// The patch of a factory preset's table (tools/factorygen/presets/<category>/<name>.txt).
std::vector<std::pair<int, float>> factoryPatch(const std::string& name) {
    std::ifstream in(std::string(ZELVO_FACTORY_TABLES) + "/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    PresetTable table;
    std::string error;
    std::vector<std::pair<int, float>> out;
    if (in && parsePresetTable(text.str(), &table, &error))
        for (const PresetSetting& s : table.settings) out.emplace_back(s.index, s.value);
    return out;
}

// The init patch, or a bench patch (bench/patches/<patch>.args), or a factory preset ("factory:"
// and its category/name), with the given changes, the events rendered in blocks of `block`
// frames. Sixteen voices hold every note of the phrase: which voice a note takes from a full set is
// decided from the envelopes' state at the end of the last block, a matter of its own.
Stereo renderPhrase(int block, const std::vector<Event>& events, const char* patch,
                    const std::vector<std::pair<const char*, float>>& changes) {
    EngineHarness h(kRate, block);
    for (int i = 0; i < kParameterCount; ++i) h.setParameter(i, parameterDefinition(i).initialValue());
    const std::string factory = "factory:";
    if (patch && std::string(patch).rfind(factory, 0) == 0)
        for (const auto& [index, value] : factoryPatch(patch + factory.size())) h.setParameter(index, value);
    else if (patch)
        for (const auto& [index, value] : patchargs::read(patchargs::path(patch))) h.setParameter(index, value);
    h.setParameter(parameterIndex("poly"), EngineHarness::option(15));
    for (const auto& [name, value] : changes) h.setParameter(parameterIndex(name), value);
    h.engine().rebuildMatrixNow();
    for (int done = 0; done < kWarmUpFrames;) {
        const int n = std::min(block, kWarmUpFrames - done);
        h.render(n);
        done += n;
    }
    Stereo out;
    size_t next = 0;
    for (int frame = 0; frame < kPhraseFrames;) {
        const int n = std::min(block, kPhraseFrames - frame);
        h.beginBlock();
        for (; next < events.size() && events[next].frame < frame + n; ++next) {
            const Event& e = events[next];
            if (e.velocity) h.noteOn(e.frame - frame, e.note, e.velocity);
            else h.noteOff(e.frame - frame, e.note);
        }
        h.render(n);
        out.left.insert(out.left.end(), h.left.begin(), h.left.begin() + n);
        out.right.insert(out.right.end(), h.right.begin(), h.right.begin() + n);
        frame += n;
    }
    return out;
}

double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += double(v) * v;
    return std::sqrt(sum / double(x.size()));
}

float largestDifference(const Stereo& a, const Stereo& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        worst = std::max({worst, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
    return worst;
}

// Energy of the difference relative to the reference's, in dB (-400 when identical).
double differenceDb(const Stereo& s, const Stereo& reference) {
    double diff = 0.0, ref = 0.0;
    for (size_t i = 0; i < s.left.size(); ++i) {
        const double l = double(s.left[i]) - reference.left[i], r = double(s.right[i]) - reference.right[i];
        diff += l * l + r * r;
        ref += double(reference.left[i]) * reference.left[i] + double(reference.right[i]) * reference.right[i];
    }
    return diff == 0.0 ? -400.0 : 10.0 * std::log10(diff / ref);
}

struct Variant {
    const char* name;
    const std::vector<Event>& events;
    const char* patch;   // null: the init patch
    std::vector<std::pair<const char*, float>> changes;
    double boundDb;
    std::vector<int> blocks = {17, 64, 512, 4096};
};

const std::vector<int> kEveryRange = {17, 32, 128, 1024, 8192};
const float kMono1 = EngineHarness::option(0);     // play mode mono_1
const float kOneVoice = EngineHarness::option(0);  // polyphony 1
const float kFm = EngineHarness::option(2), kHardFm = EngineHarness::option(5);  // oscillator modes
const float kSawPwm = EngineHarness::option(4);

}  // namespace

// Every block size renders what blocks of one frame render, within the bound: drift, the analog start
// and the random start phases are drawn per note in the order the notes sound (also where one voice,
// such as the mono voice that follows every note, starts several times in a block), and the analog
// start reads the phase the last started note has reached at that very sample. A voice is rendered
// in whole blocks, from the one its note starts in to the one its sound ends in: what it keeps from
// a note to its next one from silence (the phases of the FM readers and of free-running LFOs, the
// FM pitch glide) must not depend on how much of those blocks was silent.
TEST(BlockSize, ThePhraseSoundsTheSameAtEveryBlockSize) {
    const std::vector<Variant> variants = {
        {"init (drift and analog start on)", phrase(), nullptr, {}, -50.0},
        {"filter 1 resonance 1", phrase(), nullptr, {{"flt1_res", 1.0f}}, -30.0},
        {"random start phases, resonance 1, cutoff half", phrase(), nullptr,
         {{"osc1_ana", 0.0f}, {"flt1_res", 1.0f}, {"flt1_cut", 0.5f}}, -30.0},
        // Four HardFM oscillators of nine sub-voices with the analog start, drift, free-running LFOs
        // through the matrix and every effect.
        {"heavy bench patch, voices restarted", restarts(), "heavy", {}, -50.0},
        // A voice that plays alone keeps its oscillators' phases from note to note: after silence
        // they resume as a function of the notes, not of how far the voice went on being rendered.
        {"Bass/Round Sub (mono), a note after silence", twoNotes(), "factory:Bass/Round Sub", {}, -50.0, kEveryRange},
        // A Shaper as filter 2 keeps its lines and tone filter from note to note: after silence they
        // resume as the sound left them, not as far as the voice went on being rendered.
        {"Bass/Acid Line (mono), a note after silence", twoNotes(), "factory:Bass/Acid Line", {}, -50.0, kEveryRange},
        {"init in mono_1, a note after silence", twoNotes(), nullptr, {{"mode", kMono1}}, -50.0, kEveryRange},
        {"init at polyphony 1, a note after silence", twoNotes(), nullptr, {{"poly", kOneVoice}}, -50.0, kEveryRange},
        // The FM pitch glides from the pitch kept while the voice was silent.
        {"FM in mono_1, a note after silence", twoNotes(), nullptr,
         {{"mode", kMono1}, {"osc1_type", kFm}, {"osc1_ctrlA", 0.5f}}, -50.0, kEveryRange},
        {"HardFM at polyphony 1, a note after silence", twoNotes(), nullptr,
         {{"poly", kOneVoice}, {"osc1_type", kHardFm}, {"osc1_ctrlA", 0.5f}}, -50.0, kEveryRange},
        // SawPwm reads per sample; with random start phases every restart of a sounding voice
        // crossfades from the phase it had.
        {"SawPwm, random start phases", phrase(), nullptr,
         {{"osc1_type", kSawPwm}, {"osc1_ctrlB", 0.45f}, {"osc1_ana", 0.0f}}, -50.0},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const Stereo reference = renderPhrase(1, v.events, v.patch, v.changes);
        ASSERT_GT(rms(reference.left), 1e-2) << "a silent phrase proves nothing";
        for (int block : v.blocks) {
            const Stereo s = renderPhrase(block, v.events, v.patch, v.changes);
            const double db = differenceDb(s, reference);
            const double levelDb = 20.0 * std::log10(rms(s.left) / rms(reference.left));
            std::printf("%-48s block %4d: largest difference %.3g, %.1f dB, level %+.4f dB\n", v.name, block,
                        double(largestDifference(s, reference)), db, levelDb);
            EXPECT_LE(db, v.boundDb) << "block " << block;
            EXPECT_LE(std::fabs(levelDb), 0.05) << "block " << block;
        }
    }
}
