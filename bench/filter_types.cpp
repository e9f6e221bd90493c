// Cost per stereo frame of each filter-type kernel of the voice filter on one 512-frame block
// of noise at settled cutoff and resonance, 44100 Hz: one filter of one voice.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/filter/CombFilter.h"
#include "engine/filter/InfectoFilter.h"
#include "engine/filter/LadderFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"

namespace {

constexpr int kBlock = 512;

struct Block {
    std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
    std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
    std::vector<float> scratch = std::vector<float>(4 * (kBlock + 4));
    std::vector<float> cut = std::vector<float>(kBlock + 4, 0.6f), res = std::vector<float>(kBlock + 4, 0.7f);
    std::vector<int32_t> retrig = std::vector<int32_t>(kBlock, 0);
    FilterKernelIO io;

    explicit Block(int mode) {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int i = 0; i < kBlock; ++i) inL[size_t(i)] = u(rng), inR[size_t(i)] = u(rng);
        io.n = kBlock;
        io.retrig = retrig.data();
        io.inLeft = inL.data(), io.inRight = inR.data(), io.outLeft = outL.data(), io.outRight = outR.data();
        io.calcCut = scratch.data(), io.calcCut2 = io.calcCut + kBlock + 4;
        io.calcRes = io.calcCut2 + kBlock + 4, io.calcRes2 = io.calcRes + kBlock + 4;
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = mode;
    }
};

template <typename State, void (*Process)(State&, const FilterKernelIO&)>
void kernel(benchmark::State& state) {
    Block b(int(state.range(0)));
    auto s = std::make_unique<State>();
    for (auto _ : state) {
        Process(*s, b.io);
        benchmark::DoNotOptimize(b.outL.data());
    }
    state.counters["ns/frame"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(kernel<PerfectoState, processPerfecto>)->Name("Perfecto")->Arg(0)->Arg(1);
BENCHMARK(kernel<InfectoState, processInfecto>)->Name("Infecto")->Arg(0)->Arg(3);
BENCHMARK(kernel<ScorpioState, processScorpio>)->Name("Scorpio")->DenseRange(0, 5);
BENCHMARK(kernel<ComboState, processCombo>)->Name("Combo")->Arg(0)->Arg(2);
BENCHMARK(kernel<ShaperState, processShaper>)->Name("Shaper")->Arg(0)->Arg(1);
