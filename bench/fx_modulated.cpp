// Cost per stereo sample of the shaper, phaser, chorus and delay in their heaviest modes,
// each driven on its own with noise in 512-sample blocks at 44100 Hz.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleFxChorus.h"
#include "engine/modules/ModuleFxDelay.h"
#include "engine/modules/ModuleFxPhaser.h"
#include "engine/modules/ModuleFxShaper.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// One effect with its own context and matrix; `settings` are (slot, value) pairs.
template <class M>
struct Rig {
    // The effect is given pointers to these three, so they are declared before it and destroyed
    // after it.
    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    std::unique_ptr<M> fx = std::make_unique<M>();
    float* left = nullptr;
    float* right = nullptr;

    // The order matters: rate and block size are in the context before its arena is allocated, the
    // matrix has the context before the effect is given both, and the settings go in last, once
    // the effect has been created and sized.
    Rig(std::initializer_list<std::pair<int, float>> settings) {
        context.sampleRate = kRate;
        context.blockSize = kBlock;
        context.allocateArena();
        matrix.setContext(&context);
        fx->init(&rates, &context, &matrix, "fx");
        fx->create();
        fx->setSampleRate(kRate);
        fx->setBlockSize(kBlock);
        matrix.setBlockSize(kBlock);
        left = context.allocateBuffer(kBlock, "L");
        right = context.allocateBuffer(kBlock, "R");
        for (auto [slot, value] : settings) fx->setParameter(slot, value);
    }
    // Refills both channels with the same noise before each call, since processStereo gets no
    // separate output buffers. The seed restarts at 1, so every block is identical; the signed
    // 32-bit value times 2e-10 stays within about 0.43 either way, the first sample being about
    // 0.203.
    void block() {
        uint32_t seed = 1;
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[i] = right[i] = float(int32_t(seed)) * 2.0e-10f;
        }
        fx->processStereo(kBlock, left, right);
    }
};

template <class M>
void run(benchmark::State& state, Rig<M>& rig) {
    // 50 blocks are 25600 samples, about 0.58 s of audio, played before timing starts.
    for (int i = 0; i < 50; ++i) rig.block();  // smoothers settled
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.left);
        benchmark::ClobberMemory();
    }
    // The 1e-9 makes the inverted rate come out in nanoseconds: 5.12 us a block gives 10.
    state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations()) * kBlock * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Aims at the middle of step k of a thousand, so float rounding cannot tip it into a neighbour:
// option(2) is 0.0025.
float option(int k) { return (float(k) + 0.5f) / 1000.0f; }

void ShaperHard(benchmark::State& s) {
    Rig<ModuleFxShaper> r{{0, option(2)}, {3, 0.5f}, {8, 1.0f}};
    run(s, r);
}
// Differs from ShaperHard in slot 2 alone, so the gap between the two is the cost of that setting.
void ShaperHardOversampled(benchmark::State& s) {
    Rig<ModuleFxShaper> r{{0, option(2)}, {2, 1.0f}, {3, 0.5f}, {8, 1.0f}};
    run(s, r);
}
void PhaserSixStages(benchmark::State& s) {
    Rig<ModuleFxPhaser> r{{0, option(5)}, {6, 0.5f}};
    run(s, r);
}
void PhaserVowel(benchmark::State& s) {
    Rig<ModuleFxPhaser> r{{0, option(7)}, {6, 0.5f}};
    run(s, r);
}
void ChorusFourVoices(benchmark::State& s) {
    Rig<ModuleFxChorus> r{{0, option(5)}, {8, 0.5f}};
    run(s, r);
}
void ChorusEnsemble(benchmark::State& s) {
    Rig<ModuleFxChorus> r{{0, option(6)}, {8, 0.5f}};
    run(s, r);
}
// Slot 0 is set to full scale here, not to a step from option().
void DelayPingPong(benchmark::State& s) {
    Rig<ModuleFxDelay> r{{0, 1.0f}, {8, 0.5f}, {11, 0.5f}};
    run(s, r);
}

}  // namespace

BENCHMARK(ShaperHard);
BENCHMARK(ShaperHardOversampled);
BENCHMARK(PhaserSixStages);
BENCHMARK(PhaserVowel);
BENCHMARK(ChorusFourVoices);
BENCHMARK(ChorusEnsemble);
BENCHMARK(DelayPingPong);
