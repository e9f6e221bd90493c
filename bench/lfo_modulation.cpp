// Cost of the modulation sources per block at 44100 Hz and 1024 frames with 16 voices held in a
// poly mode: four polyphonic LFOs routed into the matrix, with and without the macros and a
// moving mod wheel.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr int kBlock = 1024;

float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct Rig {
    explicit Rig(int form, bool macros) : left(kBlock), right(kBlock) {
        engine.setSampleRateAndBlockSize(44100.0f, kBlock);
        engine.prepare();
        engine.setParameter(0, opt(4));
        engine.setParameter(1, opt(15));
        for (int k = 0; k < 4; ++k) {
            const int first = 177 + 16 * k;
            engine.setParameter(first + 0, 0.7f);        // rate
            engine.setParameter(first + 5, 0.3f);        // morph
            engine.setParameter(first + 7, opt(form));   // form
            engine.setParameter(first + 10, opt(45));    // shortcut target 1: Cutoff_1
            engine.setParameter(first + 11, 0.7f);       // shortcut amount 1
        }
        if (macros)
            for (int k = 0; k < 4; ++k) {
                engine.setParameter(288 + 10 * k, opt(17));       // ModWheel
                engine.setParameter(288 + 10 * k + 2, 0.8f);
                engine.setParameter(288 + 10 * k + 3, opt(217 + k));   // Mod1-Mod4
                engine.setParameter(288 + 10 * (k + 4), opt(26 + k)); // Mod1-Mod4 ...
                engine.setParameter(288 + 10 * (k + 4) + 2, 0.7f);
                engine.setParameter(288 + 10 * (k + 4) + 3, opt(46));  // ... into Reso_1
            }
        engine.rebuildMatrixNow();
        render();
        render(true);
        render();
    }
    void render(bool notes = false) {
        engine.midi()->resetBlockEvents();
        if (notes)
            for (int k = 0; k < 16; ++k)
                engine.noteOn(k, 48 + k, 100);
        engine.controlChange((++tick * 7) % 128, 0, 0.0f, nullptr, 0);
        engine.process(left.data(), right.data(), kBlock);
    }
    APlugin engine;
    std::vector<float> left, right;
    int tick = 0;
};

void BM_FourPolyLfos(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
// Forms: 0 Sin, 1 Tri, 3 S&H, 20 a wavetable form.
BENCHMARK(BM_FourPolyLfos)->Arg(0)->Arg(1)->Arg(3)->Arg(20);

void BM_FourPolyLfosWithMacros(benchmark::State& state) {
    Rig rig(0, true);
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FourPolyLfosWithMacros);

}  // namespace
