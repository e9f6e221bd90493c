// Real-time factor of the engine on the measured patches (bench/patches/*.args, render
// arguments) with a held 16-note chord at velocity 127, and the init patch with one note and
// with sixteen. 44100 Hz, 512-sample blocks, one thread. realtime_x is audio seconds rendered
// per second of processing (CPU time of this thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PatchArgs.h"
#include "core/ParameterTable.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/osc/MixedTables.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

class Engine {
public:
    explicit Engine(const std::string& patch) {
        plugin->setSampleRateAndBlockSize(kRate, kBlock);
        plugin->prepare();
        for (int i = 0; i < kParameterCount; ++i) plugin->setParameter(i, parameterDefinition(i).initialValue());
        if (!patch.empty()) {
            const auto settings = patchargs::read(patchargs::path(patch));
            if (settings.empty()) error = "cannot read patch " + patch;
            for (const auto& [index, value] : settings) plugin->setParameter(index, value);
        }
        plugin->rebuildMatrixNow();
        for (int i = 0; i < 4; ++i) block();
    }
    void play(int notes) {
        plugin->midi()->resetBlockEvents();
        for (int k = 0; k < notes; ++k) plugin->noteOn(0, notes == 1 ? 60 : 36 + 3 * k, 127);
        plugin->process(left.data(), right.data(), kBlock);
        for (int i = 0; i < 20; ++i) block();  // attack over, smoothers settled
    }
    void block() {
        plugin->midi()->resetBlockEvents();
        plugin->process(left.data(), right.data(), kBlock);
    }

    std::unique_ptr<APlugin> plugin = std::make_unique<APlugin>();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::string error;
};

void run(benchmark::State& state, const std::string& patch, int notes) {
    Engine e(patch);
    if (!e.error.empty()) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    e.play(notes);
    const uint64_t fills = e.plugin->context.mixedTables->fills();
    for (auto _ : state) {
        e.block();
        benchmark::DoNotOptimize(e.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    // Premixed wave tables filled per block once the chord plays: near 0 unless the pool thrashes.
    state.counters["premix_fills"] = benchmark::Counter(
        double(e.plugin->context.mixedTables->fills() - fills) / double(state.iterations()));
    state.counters["premix_slots_filled"] = double(std::min<uint64_t>(e.plugin->context.mixedTables->fills(),
                                                                    uint64_t(e.plugin->context.mixedTables->slots())));
}

// 16 voices x 4 HardFM oscillators x 9 unison, Shaper and Scorpio, 10 matrix slots, every effect.
void HeavyHardFm(benchmark::State& state) { run(state, "heavy", 16); }
// The same with Classic saws.
void HeavySaw(benchmark::State& state) { run(state, "heavy-saw", 16); }
// Saws through two ladder filters, matrix and effects as in the heavy patch.
void SawsLaddersMatrixEffects(benchmark::State& state) { run(state, "ladder-fx", 16); }
// The voices only: saws and ladders, no matrix, no effects.
void VoicesOnly(benchmark::State& state) { run(state, "ladder", 16); }
void InitOneNote(benchmark::State& state) { run(state, "", 1); }
void InitSixteenNotes(benchmark::State& state) { run(state, "", 16); }

}  // namespace

BENCHMARK(HeavyHardFm)->Unit(benchmark::kMillisecond);
BENCHMARK(HeavySaw)->Unit(benchmark::kMillisecond);
BENCHMARK(SawsLaddersMatrixEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(VoicesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(InitOneNote)->Unit(benchmark::kMicrosecond);
BENCHMARK(InitSixteenNotes)->Unit(benchmark::kMicrosecond);
