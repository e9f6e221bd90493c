// Cost per block of the reverb (in each mode), the compressor and the equaliser's three stages,
// driven directly on a noise block at 44100 Hz and 1024 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/APlugin.h"
#include "engine/modules/ModuleFxCompressor.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "engine/modules/ModuleFxRever.h"

namespace {

// Rig prepares an engine and a repeatable noise block, and each benchmark fetches one effect
// module from that engine and calls it directly, without running the voices. The modules work in
// place on left and right, so refill() has to restore the noise before each pass. Its two copies
// are part of the measured time.
constexpr int kBlock = 1024;

struct Rig {
    Rig() : left(kBlock), right(kBlock) {
        engine.setSampleRateAndBlockSize(44100.0f, kBlock);
        engine.prepare();
        uint32_t seed = 1;
        for (int i = 0; i < kBlock; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same noise on
            // every run.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits scale to -1 up to just below 1, then to 0.3 of that. The first
            // seed, 1015568748, gives about -0.158.
            input.push_back(static_cast<float>((seed >> 8) / 8388608.0 - 1.0) * 0.3f);
        }
    }
    // Without this, each pass would process the previous pass's output and the level would drift.
    // Both channels get the same signal.
    void refill() {
        left = input;
        right = input;
    }
    APlugin engine;
    std::vector<float> input, left, right;
};

void BM_Reverb(benchmark::State& state) {
    Rig rig;
    // Mode 3 becomes 0.0035, the middle of its 1/1000 step.
    rig.engine.setParameter(P::rev_mode, (static_cast<float>(state.range(0)) + 0.5f) / 1000.0f);
    rig.engine.setParameter(P::rev_wet, 0.5f);
    Module* reverb = rig.engine.module(APlugin::kFxRever);
    for (auto _ : state) {
        rig.refill();
        reverb->processStereo(kBlock, rig.left.data(), rig.right.data());
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Reverb)->DenseRange(0, 6);

void BM_Compressor(benchmark::State& state) {
    Rig rig;
    rig.engine.setParameter(P::x_comp, 0.7f);
    Module* compressor = rig.engine.module(APlugin::kFxCompressor);
    for (auto _ : state) {
        rig.refill();
        compressor->processStereo(kBlock, rig.left.data(), rig.right.data());
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Compressor);

// range(0): 0 bands still, 1 bands modulated every block (a design per sample).
void BM_EqualizerStages(benchmark::State& state) {
    Rig rig;
    rig.engine.setParameter(P::eq_power, 1.0f);
    rig.engine.setParameter(P::soft, 1.0f);
    // The three stage calls need the concrete type. The cast is unchecked, so kFxEqualizer must
    // stay a ModuleFxEqualizer.
    auto* eq = static_cast<ModuleFxEqualizer*>(rig.engine.module(APlugin::kFxEqualizer));
    int k = 0;
    for (auto _ : state) {
        // Alternates 0.7 and 0.3, starting with 0.7, so no block repeats the previous frequency.
        // The setParameter call is timed too.
        if (state.range(0) == 1)
            rig.engine.setParameter(P::eq_mid_frq, (k++ % 2) ? 0.3f : 0.7f);
        rig.refill();
        eq->processStage1(kBlock, rig.left.data(), rig.right.data());
        eq->processStage2(kBlock, rig.left.data(), rig.right.data());
        eq->processStage3(kBlock, rig.left.data(), rig.right.data());
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_EqualizerStages)->Arg(0)->Arg(1);

}  // namespace
