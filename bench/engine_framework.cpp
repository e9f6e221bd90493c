// The framework's own cost per block: an engine with no voice sounding, and one with 16 voices
// held in a poly mode, at 44100 Hz and 1024 frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr int kBlock = 1024;

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct Rig {
    Rig() : left(kBlock), right(kBlock) {
        engine.setSampleRateAndBlockSize(44100.0f, kBlock);
        engine.prepare();
        engine.setParameter(0, opt(4));
        engine.setParameter(1, opt(15));
        render();
    }
    void render() {
        engine.midi()->resetBlockEvents();
        engine.process(left.data(), right.data(), kBlock);
    }
    APlugin engine;
    std::vector<float> left, right;
};

void BM_EmptyVoiceBlock(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_EmptyVoiceBlock);

void BM_SixteenActiveVoices(benchmark::State& state) {
    Rig rig;
    for (int k = 0; k < 16; ++k)
        rig.engine.noteOn(k, 48 + k, 100);
    rig.render();
    rig.render();
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SixteenActiveVoices);

}  // namespace
