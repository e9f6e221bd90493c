// The framework's own cost per block: an engine with no voice sounding, and one with 16 voices
// held in a poly mode, at 44100 Hz and 1024 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ParameterTable.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr int kBlock = 1024;

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct Rig {
    Rig() : left(kBlock), right(kBlock) {
        engine.setSampleRateAndBlockSize(44100.0f, kBlock);
        engine.prepare();
        // The init patch, so that notes are heard (an engine's own defaults are all zero).
        for (int i = 0; i < kParameterCount; ++i) engine.setParameter(i, parameterDefinition(i).initialValue());
        engine.rebuildMatrixNow();
        engine.setParameter(P::mode, opt(4));
        engine.setParameter(P::poly, opt(15));
        render();
    }
    // The per-block event reset the render callback does before it decodes MIDI: events of a
    // block must come after it, or they are dropped.
    void beginBlock() { engine.midi()->resetBlockEvents(); }
    void process() { engine.process(left.data(), right.data(), kBlock); }
    void render() {
        beginBlock();
        process();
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
    rig.beginBlock();
    for (int k = 0; k < 16; ++k)
        rig.engine.noteOn(k, 48 + k, 100);
    rig.process();
    rig.render();
    float peak = 0.0f;
    for (float v : rig.left) peak = std::max(peak, std::fabs(v));
    int sounding = 0;
    for (int v = 0; v < 16; ++v) sounding += *rig.engine.context.voiceActive[v] != 0;
    if (!(peak > 1e-4f) || sounding != 16) {
        state.SkipWithError("the 16 notes do not sound");
        return;
    }
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SixteenActiveVoices);

}  // namespace
