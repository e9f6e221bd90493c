// What a host sees of the plug-in, driven only through the exports of the built bundle (dlopen):
//
// - PhraseBlocks: a fresh instance plays a phrase that starts with a 16-note chord in the very
//   first block after activation, holds it, and then strikes 16-note chords again and again
//   (after a rest, legato over the last chord, and in quick succession) with held passages
//   between. Every block's CPU time on the render thread is recorded; the counters give the
//   slowest block, the 99th percentile and the mean as a share of the block's duration (its
//   deadline), the first chord's block and the slowest chord onset apart, the real-time factor
//   and the minor page faults of the render thread (first chord and whole phrase).
// - FirstChord: the first chord after activation against the same chord struck later, and the
//   blocks after each, over 25 fresh instances (ZELVO_BENCH_PREROLL=N: N silent blocks first,
//   to tell the patch's settling from the chord).
// - RestoreWhileRendering: a state restore every 50 ms into an instance rendering 256-frame
//   blocks at 48 kHz under repeated chords; the first block after the first restore and the
//   slowest block.
// - NewInstanceBesideLive: an instance created through the exports while another one renders,
//   each one kept alive, so that it is made in memory the process has not used before: time and
//   resident growth.
// - StartupRender: `zelvo-host render --seconds 0.1` as a separate process: its CPU time and
//   peak resident memory.
//
// CPU time is the render thread's own (CLOCK_THREAD_CPUTIME_ID), so other processes on a shared
// machine slow a block only through the caches, not by taking the core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/HostSession.h"
#include "host/MidiSequence.h"
#include "host/PluginLibrary.h"
#include "platform/aax/AAX_ICollection.h"
#include "platform/aax/AaxEffectModel.h"

extern char** environ;

namespace {

// The user's data of the instances lives in a scratch folder, never the user's own.
struct ScratchUserData {
    std::filesystem::path dir;
    ScratchUserData() : dir(std::filesystem::temp_directory_path() / ("zelvo-bench-host-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
        setenv("APPDATA", dir.c_str(), 1);
        setenv("LOCALAPPDATA", dir.c_str(), 1);
        setenv("ZELVO_NETWORK", "off", 1);
    }
    ~ScratchUserData() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

ScratchUserData& scratch() {
    static ScratchUserData s;
    return s;
}

PluginLibrary* library(std::string* error) {
    scratch();
    // Kept loaded until the process ends, as a host keeps a plug-in it may use again.
    static PluginLibrary* lib = new PluginLibrary;
    static bool opened = false;
    static std::string openError;
    if (!opened) {
        const char* env = std::getenv("ZELVO_PLUGIN");
        opened = lib->open(env && *env ? env : PluginLibrary::defaultPluginPath(), &openError);
        if (!opened) *error = openError;
    }
    return opened ? lib : nullptr;
}

std::unique_ptr<HostSession> newSession(PluginLibrary& lib, float rate, std::string* error) {
    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    const AaxInstrumentSetup* stereo = nullptr;
    for (const auto& v : effect.variants())
        if (v.inputStem == kAaxStemStereo) stereo = &v;
    if (!stereo) return *error = "no stereo variant", nullptr;
    auto s = std::make_unique<HostSession>(effect, *stereo, rate);
    if (!s->create(error)) return nullptr;
    return s;
}

// The patch's render arguments ("--set id=value" a line), set as a user would set them.
bool applyPatch(HostSession& s, const std::string& name, std::string* error) {
    if (name.empty()) return true;
    std::ifstream in(std::string(ZELVO_PATCH_DIR) + "/" + name + ".args");
    if (!in) return *error = "cannot read patch " + name, false;
    std::string flag, setting;
    while (in >> flag >> setting) {
        const size_t eq = setting.find('=');
        if (flag != "--set" || eq == std::string::npos) return *error = "bad line in patch " + name, false;
        if (s.setParameter(setting.substr(0, eq), std::stod(setting.substr(eq + 1))) != kAaxOk)
            return *error = "unknown parameter " + setting.substr(0, eq), false;
    }
    return true;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long threadMinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 16 notes three semitones apart from base, at velocity 127.
void chordOn(MidiSequence& m, double quarter, int base) {
    for (int k = 0; k < 16; ++k) m.addAtQuarter(quarter, {0x90, uint8_t(base + 3 * k), 127});
}
void chordOff(MidiSequence& m, double quarter, int base) {
    for (int k = 0; k < 16; ++k) m.addAtQuarter(quarter, {0x80, uint8_t(base + 3 * k), 0});
}

// At 120 BPM a quarter is 0.5 s. The chord onsets, in quarters:
//   0     first chord, in the first block after activation; held 4 s
//   10    after a 1 s rest; held 2 s
//   14    legato: the next chord's notes start as the last ones end; held 2 s
//   18 .. 25 a chord every quarter (0.5 s), each replacing the last
//   26    held 3 s, then released and left to ring 2 s
struct Phrase {
    MidiSequence midi{120.0};
    std::vector<double> onsetSeconds;
    double seconds = 0.0;
};

Phrase phrase() {
    Phrase p;
    auto onset = [&](double q, int base) {
        chordOn(p.midi, q, base);
        p.onsetSeconds.push_back(q * 0.5);
    };
    onset(0, 36);
    chordOff(p.midi, 8, 36);
    onset(10, 37);
    chordOff(p.midi, 14, 37);
    onset(14, 38);
    int last = 38;
    for (int q = 18; q <= 26; ++q) {
        chordOff(p.midi, q, last);
        last = q % 2 ? 36 : 39;
        onset(q, last);
    }
    chordOff(p.midi, 32, last);
    p.seconds = 18.0;
    return p;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[k];
}

// args: patch index, sample rate, block size.
const char* const kPatches[] = {"heavy", "ladder-fx", "", "heavy-saw"};

// ZELVO_BENCH_PREROLL=N: N silent blocks before the phrase (the patch's settings then reach the
// engine before the first chord), to tell their cost from the chord's; the first four blocks'
// shares of the deadline go to silent[0..3] when it is given.
void preroll(HostSession& s, int block, double deadline, float* left, float* right, std::vector<double>* silent) {
    const char* pre = std::getenv("ZELVO_BENCH_PREROLL");
    if (!pre) return;
    MidiSequence none(120.0);
    size_t at = 0;
    for (int b = 0; b < std::atoi(pre); ++b) {
        const double t0 = threadCpuSeconds();
        s.renderBlock(left, right, block, 0, none, at, false);
        if (silent && b < 4) silent[size_t(b)].push_back((threadCpuSeconds() - t0) / deadline);
    }
}

struct BlockArgs {
    std::string patch;
    float rate;
    int block;
    double deadline;   // the block's duration, seconds
};
BlockArgs blockArgs(const benchmark::State& state) {
    const float rate = float(state.range(1));
    const int block = int(state.range(2));
    return {kPatches[state.range(0)], rate, block, double(block) / rate};
}

void PhraseBlocks(benchmark::State& state) {
    const auto [patch, rate, block, deadline] = blockArgs(state);
    std::string error;
    PluginLibrary* lib = library(&error);
    if (!lib) return state.SkipWithError(error.c_str());
    const Phrase p = phrase();
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    // One figure a phrase, each played by a fresh instance; the median of the phrases is reported,
    // since a single block's maximum on a shared machine catches whatever else ran then.
    std::vector<double> maxFrac, p99Frac, meanFrac, firstFrac, onsetMaxFrac, laterOnsetMaxFrac, heldP99Frac, totalCpu,
        firstFaults, phraseFaults, heldMaxFrac, maxFaults;
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = newSession(*lib, rate, &error);
        if (!s || !applyPatch(*s, patch, &error)) return state.SkipWithError(error.c_str());
        preroll(*s, block, deadline, left.data(), right.data(), nullptr);
        state.ResumeTiming();
        std::vector<double> times, held;
        std::vector<char> isOnset;
        size_t next = 0, nextOnset = 0;
        const int64_t total = int64_t(p.seconds * rate);
        const long faultsBefore = threadMinorFaults();
        double cpu = 0.0, onsetMax = 0.0, laterOnsetMax = 0.0, first = 0.0, firstF = 0.0, maxF = 0.0;
        for (int64_t frame = 0; frame < total; frame += block) {
            const int n = int(std::min<int64_t>(block, total - frame));
            bool onsetHere = false;
            while (nextOnset < p.onsetSeconds.size() && MidiSequence::frameAt(p.onsetSeconds[nextOnset], rate) < frame + n) {
                onsetHere = true;
                ++nextOnset;
            }
            const long f0 = threadMinorFaults();
            const double t0 = threadCpuSeconds();
            s->renderBlock(left.data(), right.data(), n, frame, p.midi, next, true);
            const double dt = threadCpuSeconds() - t0;
            const double faults = double(threadMinorFaults() - f0);
            if (frame == 0) firstF = faults;
            else maxF = std::max(maxF, faults);
            benchmark::DoNotOptimize(left.data());
            cpu += dt;
            times.push_back(dt / deadline);
            if (onsetHere) onsetMax = std::max(onsetMax, dt / deadline);
            if (onsetHere && frame > 0) laterOnsetMax = std::max(laterOnsetMax, dt / deadline);
            else held.push_back(dt / deadline);
            if (frame == 0) first = dt / deadline;
        }
        phraseFaults.push_back(double(threadMinorFaults() - faultsBefore));
        state.SetIterationTime(cpu);
        state.PauseTiming();
        maxFrac.push_back(*std::max_element(times.begin(), times.end()));
        p99Frac.push_back(percentile(times, 0.99));
        meanFrac.push_back(cpu / (double(times.size()) * deadline));
        firstFrac.push_back(first);
        onsetMaxFrac.push_back(onsetMax);
        laterOnsetMaxFrac.push_back(laterOnsetMax);
        heldP99Frac.push_back(percentile(held, 0.99));
        heldMaxFrac.push_back(held.empty() ? 0.0 : *std::max_element(held.begin(), held.end()));
        totalCpu.push_back(cpu);
        firstFaults.push_back(firstF);
        maxFaults.push_back(maxF);
        blocks = int64_t(times.size());
        s.reset();
        state.ResumeTiming();
    }
    if (maxFrac.empty()) return;
    auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    // Shares of the block's duration, in per cent: 100 is a dropout.
    state.counters["max_pct"] = 100.0 * median(maxFrac);
    state.counters["p99_pct"] = 100.0 * median(p99Frac);
    state.counters["mean_pct"] = 100.0 * median(meanFrac);
    state.counters["first_chord_pct"] = 100.0 * median(firstFrac);
    state.counters["onset_max_pct"] = 100.0 * median(onsetMaxFrac);
    state.counters["later_onset_max_pct"] = 100.0 * median(laterOnsetMaxFrac);  // every onset but the first chord
    state.counters["held_p99_pct"] = 100.0 * median(heldP99Frac);
    state.counters["held_max_pct"] = 100.0 * median(heldMaxFrac);
    const double cpu = median(totalCpu);
    state.counters["realtime_x"] = cpu > 0 ? p.seconds / cpu : 0.0;
    state.counters["first_chord_faults"] = median(firstFaults);
    state.counters["phrase_faults"] = median(phraseFaults);
    state.counters["later_block_max_faults"] = median(maxFaults);
    state.counters["blocks"] = double(blocks);
}

void phraseArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"patch", "rate", "block"});
    for (int patch : {0, 1})
        for (auto [rate, block] : {std::pair{44100, 512}, std::pair{48000, 128}}) b->Args({patch, rate, block});
}
BENCHMARK(PhraseBlocks)->Apply(phraseArgs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first chord after activation against a later one, many fresh instances a run: a chord in
// the very first block (the patch just set), released at 1 s, and the same chord struck again
// at 1.5 s. first_pct / later_pct are the two onset blocks, after_first_max_pct /
// after_later_max_pct the slowest of the 40 blocks after each (the settling that follows an
// onset); medians over the instances. ZELVO_BENCH_PREROLL=N renders N silent blocks first.
void FirstChord(benchmark::State& state) {
    const auto [patch, rate, block, deadline] = blockArgs(state);
    std::string error;
    PluginLibrary* lib = library(&error);
    if (!lib) return state.SkipWithError(error.c_str());
    MidiSequence midi(120.0);
    chordOn(midi, 0, 36);
    chordOff(midi, 2, 36);
    chordOn(midi, 3, 36);
    const int64_t laterFrame = int64_t(1.5 * rate) / block * block;
    const int64_t total = laterFrame + 41 * int64_t(block);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<double> first, later, afterFirst, afterLater, faults, silent[4];
    for (auto _ : state) {
        state.PauseTiming();
        auto s = newSession(*lib, rate, &error);
        if (!s || !applyPatch(*s, patch, &error)) return state.SkipWithError(error.c_str());
        preroll(*s, block, deadline, left.data(), right.data(), silent);
        state.ResumeTiming();
        size_t next = 0;
        double cpu = 0.0, afterF = 0.0, afterL = 0.0;
        long firstFaults = 0;
        for (int64_t frame = 0; frame < total; frame += block) {
            const long f0 = threadMinorFaults();
            const double t0 = threadCpuSeconds();
            s->renderBlock(left.data(), right.data(), block, frame, midi, next, true);
            const double dt = (threadCpuSeconds() - t0) / deadline;
            benchmark::DoNotOptimize(left.data());
            cpu += dt * deadline;
            if (frame == 0) first.push_back(dt), firstFaults = threadMinorFaults() - f0;
            else if (frame <= 40 * block) afterF = std::max(afterF, dt);
            else if (frame == laterFrame) later.push_back(dt);
            else if (frame > laterFrame) afterL = std::max(afterL, dt);
        }
        afterFirst.push_back(afterF);
        afterLater.push_back(afterL);
        faults.push_back(double(firstFaults));
        state.SetIterationTime(cpu);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    state.counters["first_pct"] = 100.0 * median(first);
    state.counters["later_pct"] = 100.0 * median(later);
    state.counters["after_first_max_pct"] = 100.0 * median(afterFirst);
    state.counters["after_later_max_pct"] = 100.0 * median(afterLater);
    state.counters["first_faults"] = median(faults);
    for (int b = 0; b < 4; ++b)
        if (!silent[b].empty()) state.counters["silent" + std::to_string(b) + "_pct"] = 100.0 * median(silent[b]);
}
BENCHMARK(FirstChord)->Apply(phraseArgs)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

// A restore every 50 ms (of the state saved from the same patch) into an instance rendering
// 256-frame blocks at 48 kHz while a chord is struck every 400 ms, on the render thread between
// blocks, as a host's restore reaches the engine at the start of the next block.
void RestoreWhileRendering(benchmark::State& state) {
    const std::string patch = kPatches[state.range(0)];
    const float rate = 48000.0f;
    const int block = 256;
    const double deadline = double(block) / rate;
    const int blocks = 5000;
    std::string error;
    PluginLibrary* lib = library(&error);
    if (!lib) return state.SkipWithError(error.c_str());
    MidiSequence midi(120.0);
    const double seconds = double(blocks) * block / rate;
    for (double q = 0; q * 0.5 < seconds; q += 0.8) {
        chordOn(midi, q, 36);
        chordOff(midi, q + 0.6, 36);
    }
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    double maxFrac = 0, firstAfter = 0, meanFrac = 0, afterMax = 0, firstFaults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = newSession(*lib, rate, &error);
        std::string saved;
        if (!s || !applyPatch(*s, patch, &error) || !s->saveState(saved, &error)) return state.SkipWithError(error.c_str());
        state.ResumeTiming();
        size_t next = 0;
        double cpu = 0.0;
        bool restored = false, firstSeen = false, justRestored = false;
        std::vector<int64_t> onsets;
        for (const auto& m : midi.messages())
            if ((m.bytes[0] & 0xF0) == 0x90) onsets.push_back(MidiSequence::frameAt(m.seconds, rate));
        size_t nextOnset = 0;
        int64_t nextRestore = int64_t(0.05 * rate) * 4;   // a moment of playing first
        std::vector<double> times;
        for (int b = 0; b < blocks; ++b) {
            const int64_t frame = int64_t(b) * block;
            if (frame >= nextRestore) {
                if (!s->loadState(saved, &error)) return state.SkipWithError(error.c_str());
                nextRestore += int64_t(0.05 * rate);
                restored = justRestored = true;
            }
            const long f0 = threadMinorFaults();
            const double t0 = threadCpuSeconds();
            s->renderBlock(left.data(), right.data(), block, frame, midi, next, true);
            const double dt = threadCpuSeconds() - t0;
            cpu += dt;
            times.push_back(dt / deadline);
            bool onsetHere = false;
            while (nextOnset < onsets.size() && onsets[nextOnset] < frame + block) onsetHere = true, ++nextOnset;
            // A chord's note-on block costs what it costs with or without a restore before it.
            if (justRestored && !onsetHere) afterMax = std::max(afterMax, dt / deadline);
            if (restored && !firstSeen) {
                firstAfter = dt / deadline;
                firstFaults = double(threadMinorFaults() - f0);
                firstSeen = true;
            }
            justRestored = false;
        }
        state.SetIterationTime(cpu);
        maxFrac = *std::max_element(times.begin(), times.end());
        meanFrac = cpu / (double(blocks) * deadline);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["first_after_restore_pct"] = 100.0 * firstAfter;
    state.counters["first_after_restore_faults"] = firstFaults;
    state.counters["after_restore_max_pct"] = 100.0 * afterMax;
    state.counters["max_pct"] = 100.0 * maxFrac;
    state.counters["mean_pct"] = 100.0 * meanFrac;
}
BENCHMARK(RestoreWhileRendering)->ArgName("patch")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Instances created one after another beside a live, rendering one; none is destroyed before
// the end, so each is made in memory the process has not had before, as a host's new instance.
void NewInstanceBesideLive(benchmark::State& state) {
    std::string error;
    PluginLibrary* lib = library(&error);
    if (!lib) return state.SkipWithError(error.c_str());
    auto live = newSession(*lib, 44100.0f, &error);
    if (!live || !applyPatch(*live, "heavy", &error)) return state.SkipWithError(error.c_str());
    MidiSequence midi(120.0);
    chordOn(midi, 0, 36);
    std::vector<float> left(512), right(512);
    size_t next = 0;
    int64_t frame = 0;
    for (int b = 0; b < 20; ++b, frame += 512) live->renderBlock(left.data(), right.data(), 512, frame, midi, next, true);
    std::vector<std::unique_ptr<HostSession>> made;
    double totalMs = 0, totalMb = 0, maxMs = 0;
    for (auto _ : state) {
        const double before = residentMb();
        timespec a{}, b{};
        clock_gettime(CLOCK_MONOTONIC, &a);
        auto s = newSession(*lib, 44100.0f, &error);
        clock_gettime(CLOCK_MONOTONIC, &b);
        if (!s) return state.SkipWithError(error.c_str());
        const double ms = double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) * 1e-6;
        state.SetIterationTime(ms / 1e3);
        totalMs += ms;
        maxMs = std::max(maxMs, ms);
        totalMb += residentMb() - before;
        made.push_back(std::move(s));
        // The live one goes on rendering between creations, as in a host.
        state.PauseTiming();
        for (int k = 0; k < 4; ++k, frame += 512) live->renderBlock(left.data(), right.data(), 512, frame, midi, next, true);
        state.ResumeTiming();
    }
    state.counters["ms"] = totalMs / double(state.iterations());
    state.counters["max_ms"] = maxMs;
    state.counters["residentMB"] = totalMb / double(state.iterations());
}
BENCHMARK(NewInstanceBesideLive)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// `zelvo-host render --seconds 0.1 -o /dev/null` (the init patch, or the heavy one with its
// chord) as a process of its own: CPU time (user + system) and peak resident memory.
void StartupRender(benchmark::State& state) {
    const bool heavy = state.range(0) != 0;
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return state.SkipWithError("cannot find the build");
    const std::filesystem::path build = std::filesystem::path(std::string(self, size_t(len))).parent_path().parent_path();
    const std::string host = (build / "host" / "zelvo-host").string();
    std::vector<std::string> args = {host, "render", "-o", "/dev/null"};
    if (heavy) {
        args.insert(args.end(), {"--midi", std::string(ZELVO_PATCH_DIR) + "/chord16.mid", "--seconds", "1"});
        std::ifstream in(std::string(ZELVO_PATCH_DIR) + "/heavy.args");
        for (std::string word; in >> word;) args.push_back(word);
    } else {
        args.insert(args.end(), {"--seconds", "0.1"});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    scratch();
    double cpu = 0, peakMb = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return state.SkipWithError("cannot start zelvo-host");
        // The peak resident memory of the program itself (VmHWM), read while it runs, since a
        // spawned child's ru_maxrss starts from this process's own; the last reading before it
        // exits (HWM only grows, and nothing grows at the end of a render).
        double hwmKb = 0;
        const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
        for (;;) {
            if (FILE* f = std::fopen(statusPath.c_str(), "r")) {
                char line[256];
                double kb = 0;
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
                std::fclose(f);
                hwmKb = std::max(hwmKb, kb);
            }
            siginfo_t info{};
            info.si_pid = 0;
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
            usleep(500);
        }
        int status = 0;
        rusage u{};
        if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("zelvo-host render failed");
        cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        peakMb = hwmKb / 1024.0;
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_MB"] = peakMb;
}
BENCHMARK(StartupRender)->ArgName("heavy")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
