// Real-time factor and cost per sub-voice sample of the engine's sound path: the init patch
// with one held note, and 16 held voices of four Classic oscillators at nine unison voices each
// through both ladder filters. 44100 Hz, 512-sample blocks, one thread.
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

struct Engine {
    std::unique_ptr<APlugin> plugin = std::make_unique<APlugin>();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    Engine() {
        plugin->setSampleRateAndBlockSize(kRate, kBlock);
        plugin->prepare();
        for (int i = 0; i < kParameterCount; ++i) plugin->setParameter(i, parameterDefinition(i).initialValue());
        plugin->rebuildMatrixNow();
        block();
        block();
    }
    void option(int index, int k) { plugin->setParameter(index, float(k) / 999.0f); }
    void block() {
        plugin->midi()->resetBlockEvents();
        plugin->process(left.data(), right.data(), kBlock);
    }
};

void run(benchmark::State& state, Engine& e, int subVoices) {
    for (int i = 0; i < 20; ++i) e.block();  // attack over, smoothers settled
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        e.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(e.left.data());
        benchmark::ClobberMemory();
    }
    const double samples = double(state.iterations()) * kBlock;
    // Audio seconds rendered per second of processing, and processing time per sample of one
    // unison sub-voice (the whole engine's time divided by the sub-voices that sound).
    state.counters["realtime_x"] = samples / kRate / seconds;
    state.counters["ns_per_subvoice_sample"] = seconds * 1e9 / (samples * subVoices);
}

void InitPatchOneNote(benchmark::State& state) {
    Engine e;
    e.plugin->midi()->resetBlockEvents();
    e.plugin->noteOn(0, 60, 100);
    e.plugin->process(e.left.data(), e.right.data(), kBlock);
    run(state, e, 1);
}

void heavyPatch(Engine& e, float controlA, float wavetableMix) {
    e.option(P::mode, 4);   // poly
    e.option(P::poly, 15);  // 16 voices
    for (int k = 0; k < 4; ++k) {
        const int osc = P::osc_stride * k;
        e.plugin->setParameter(P::mix_osc1 + k, 1.0f);
        e.plugin->setParameter(P::osc1_mute + k, 0.0f);
        e.option(P::osc1_type + osc, 0);                   // Classic
        e.option(P::osc1_ucnt + osc, 8);                   // 9 unison sub-voices
        e.plugin->setParameter(P::osc1_udet + osc, 0.5f);
    }
    e.option(P::flt1_type, 1);  // filter 1 Perfecto LP4
    e.option(P::flt2_type, 2);  // filter 2 Acido LP4
    e.option(P::flt2_mode, 3);
    e.plugin->setParameter(P::flt1_res, 0.5f);
    e.plugin->setParameter(P::flt2_res, 0.5f);
    for (int k = 0; k < 4; ++k) {
        e.plugin->setParameter(P::osc1_ctrlA + P::osc_stride * k, controlA);
        e.plugin->setParameter(P::osc1_wtmix + P::osc_stride * k, wavetableMix);
        e.option(P::osc1_wave + P::osc_stride * k, 9 + k);  // a few different waves
    }
    e.block();
    e.block();
    e.plugin->midi()->resetBlockEvents();
    for (int v = 0; v < 16; ++v) e.plugin->noteOn(v, 40 + 3 * v, 100);
    e.plugin->process(e.left.data(), e.right.data(), kBlock);
}

// The figure the engine is held to: plain saws.
void SixteenVoicesFourOscillatorsNineUnisonTwoLadders(benchmark::State& state) {
    Engine e;
    heavyPatch(e, 0.0f, 0.0f);
    run(state, e, 16 * 4 * 9);
}

// The same with pulse and wavetable mix on (the per-sample path of the Classic generator).
void SixteenVoicesPulseAndWavetableMix(benchmark::State& state) {
    Engine e;
    heavyPatch(e, 0.5f, 0.3f);
    run(state, e, 16 * 4 * 9);
}

}  // namespace

BENCHMARK(InitPatchOneNote)->Unit(benchmark::kMicrosecond);
BENCHMARK(SixteenVoicesFourOscillatorsNineUnisonTwoLadders)->Unit(benchmark::kMicrosecond);
BENCHMARK(SixteenVoicesPulseAndWavetableMix)->Unit(benchmark::kMicrosecond);
