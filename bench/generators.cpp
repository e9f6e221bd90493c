// Cost of each oscillator mode: 16 held voices of one oscillator with three unison sub-voices,
// the rest of the init patch as it is. 44100 Hz, 512-sample blocks, one thread. Compare with
// mode 0 (Classic) to see what a mode adds; HardFM reads at twice the rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/ParameterTable.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr int kVoices = 16;
constexpr int kUnison = 3;

void SixteenVoicesOneOscillatorPerMode(benchmark::State& state) {
    const int mode = int(state.range(0));
    auto plugin = std::make_unique<APlugin>();
    std::vector<float> left(kBlock), right(kBlock);
    plugin->setSampleRateAndBlockSize(kRate, kBlock);
    plugin->prepare();
    for (int i = 0; i < kParameterCount; ++i) plugin->setParameter(i, parameterDefinition(i).initialValue());
    plugin->rebuildMatrixNow();
    auto option = [&](int index, int k) { plugin->setParameter(index, float(k) / 999.0f); };
    auto block = [&] {
        plugin->midi()->resetBlockEvents();
        plugin->process(left.data(), right.data(), kBlock);
    };
    option(P::mode, 4);                // poly
    option(P::poly, kVoices - 1);      // 16 voices
    option(P::osc1_type, mode);
    option(P::osc1_ucnt, kUnison - 1);
    plugin->setParameter(P::osc1_ctrlA, 0.4f);
    plugin->setParameter(P::osc1_ctrlB, 0.3f);
    plugin->setParameter(P::osc1_wtmix, 0.2f);
    block();
    block();
    plugin->midi()->resetBlockEvents();
    for (int v = 0; v < kVoices; ++v) plugin->noteOn(v, 40 + 3 * v, 100);
    plugin->process(left.data(), right.data(), kBlock);
    for (int i = 0; i < 20; ++i) block();

    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double samples = double(state.iterations()) * kBlock;
    state.counters["realtime_x"] = samples / kRate / seconds;
    state.counters["ns_per_subvoice_sample"] = seconds * 1e9 / (samples * kVoices * kUnison);
}

}  // namespace

BENCHMARK(SixteenVoicesOneOscillatorPerMode)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
