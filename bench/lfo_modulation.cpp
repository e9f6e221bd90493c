// Cost of the modulation sources per block at 44100 Hz and 1024 frames with 16 voices held in a
// poly mode: four polyphonic LFOs routed into the matrix, with and without the macros and a
// moving mod wheel.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"

namespace {

// Rig sets up an engine once, starts its sixteen notes in the constructor and then renders one
// block per call. Both benchmarks build their Rig before the timed loop, so the loop measures
// render() alone. The controller keeps moving in both, which leaves the extra matrix routing as
// the difference between them.
constexpr int kBlock = 1024;

// Puts k in the middle of a step 1/1000 wide, so opt(4) is 0.0045: scaling by 1000 and truncating
// gives 4 despite float rounding.
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

struct Rig {
    explicit Rig(int form, bool macros) : left(kBlock), right(kBlock) {
        engine.setSampleRateAndBlockSize(44100.0f, kBlock);
        engine.prepare();
        engine.setParameter(P::mode, opt(4));
        engine.setParameter(P::poly, opt(15));
        for (int k = 0; k < 4; ++k) {
            const int lfo = P::lfo_stride * k;
            engine.setParameter(P::lfo1_rate + lfo, 0.7f);
            engine.setParameter(P::lfo1_morph + lfo, 0.3f);
            engine.setParameter(P::lfo1_form + lfo, opt(form));
            engine.setParameter(P::lfo1_target1 + lfo, opt(45));   // shortcut target 1: Cutoff_1
            engine.setParameter(P::lfo1_amt1 + lfo, 0.7f);
        }
        if (macros)
            for (int k = 0; k < 4; ++k) {
                // Macro k takes slots k and k + 4. For k = 1, slot 1 writes target 218 and slot 5
                // reads source 27, since targets and sources are numbered separately.
                const int slot = P::mtx_stride * k, later = P::mtx_stride * (k + 4);
                engine.setParameter(P::slot1_Src1 + slot, opt(17));       // ModWheel
                engine.setParameter(P::slot1_Amt1 + slot, 0.8f);
                engine.setParameter(P::slot1_Trg1 + slot, opt(217 + k));   // Mod1-Mod4
                engine.setParameter(P::slot1_Src1 + later, opt(26 + k)); // Mod1-Mod4 ...
                engine.setParameter(P::slot1_Amt1 + later, 0.7f);
                engine.setParameter(P::slot1_Trg1 + later, opt(46));  // ... into Reso_1
            }
        engine.rebuildMatrixNow();
        // One block without notes, one that starts them and one that holds them, which keeps the
        // note starts out of the timed loop.
        render();
        render(true);
        render();
    }
    void render(bool notes = false) {
        engine.midi()->resetBlockEvents();
        if (notes)
            for (int k = 0; k < 16; ++k)
                engine.noteOn(k, 48 + k, 100);
        // 7 shares no factor with 128, so the value changes on every block: 7, 14 and 21 in the
        // constructor, then 28 in the first timed block.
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

// Form 0 makes this comparable with the Arg(0) run above.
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
