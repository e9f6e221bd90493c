// Cost per stereo frame of each filter-type kernel of the voice filter on one 512-frame block
// of noise at settled cutoff and resonance, 44100 Hz: one filter of one voice; and of the lane
// kernels running the ladders, Scorpio and the shaper's tone filter of 1 or 16 voices at once (ns
// per voice frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/filter/CombFilter.h"
#include "engine/filter/FilterLaneKernels.h"
#include "engine/filter/InfectoFilter.h"
#include "engine/filter/LadderFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"

namespace {

constexpr int kBlock = 512;

// Owns the buffers of one voice and the io that points into them. A copied or moved Block would
// carry an io still holding the old addresses, so laneKernel keeps its blocks behind unique_ptr.
struct Block {
    std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
    std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
    std::vector<float> scratch = std::vector<float>(4 * (kBlock + 4));
    std::vector<float> cut = std::vector<float>(kBlock + 4, 0.6f), res = std::vector<float>(kBlock + 4, 0.7f);
    std::vector<int32_t> retrig = std::vector<int32_t>(kBlock, 0);
    FilterKernelIO io;

    explicit Block(int mode) {
        // The fixed seed gives every Block the same noise, so kernels, modes and voices are
        // measured on identical input. Left and right are drawn in turn and differ.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int i = 0; i < kBlock; ++i) inL[size_t(i)] = u(rng), inR[size_t(i)] = u(rng);
        io.n = kBlock;
        io.retrig = retrig.data();
        io.inLeft = inL.data(), io.inRight = inR.data(), io.outLeft = outL.data(), io.outRight = outR.data();
        // scratch is cut into four runs of kBlock + 4 = 516 floats, starting at 0, 516, 1032 and
        // 1548. Its size of 2064 must grow with any further run.
        io.calcCut = scratch.data(), io.calcCut2 = io.calcCut + kBlock + 4;
        io.calcRes = io.calcCut2 + kBlock + 4, io.calcRes2 = io.calcRes + kBlock + 4;
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = mode;
    }
};

// Times one kernel on a single voice. The state is kept across iterations, so the filter goes on
// from where the last block left it, while the input block repeats.
template <typename State, void (*Process)(State&, const FilterKernelIO&)>
void kernel(benchmark::State& state) {
    Block b(int(state.range(0)));
    auto s = std::make_unique<State>();
    std::vector<float> lines;   // the comb's two lines, as the engine's arena gives them
    if constexpr (std::is_same_v<State, ComboState>) {
        const int32_t length = CombLine::lengthFor(b.io.sampleRate);
        lines.assign(size_t(2 * length), 0.0f);
        s->lines[0].attach(lines.data(), length);
        s->lines[1].attach(lines.data() + length, length);
    }
    for (auto _ : state) {
        Process(*s, b.io);
        benchmark::DoNotOptimize(b.outL.data());
    }
    // The rate is frames per second and kInvert turns it into time per frame: 5.12 us an iteration
    // over 512 frames is 10 ns.
    state.counters["ns/frame"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// kind: 0 Perfecto LP4, 1 Acido fourth pole, 2 Scorpio BlackBP4, 3 Shaper Foldback (each voice's
// drive stage, then the tone filters in lanes); the second argument: voices; the third: 1 when
// cutoff and resonance move on every frame (modulated), 0 when they are settled.
void laneKernel(benchmark::State& state) {
    const int kind = int(state.range(0)), voices = int(state.range(1));
    const bool moving = state.range(2) != 0;
    const size_t count = size_t(voices);
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<PerfectoState> perfecto(count);
    std::vector<AcidoState> acido(count);
    std::vector<ScorpioState> scorpio(count);
    std::vector<ShaperState> shaper(count);
    // Per-voice copies of the block's io for the shaper, whose tone stage reads from other buffers
    // than its drive stage.
    std::vector<FilterKernelIO> tone(count);
    std::vector<filterlanekernels::LaneVoice> jobs(count);
    auto scratch = std::make_unique<filterlanekernels::Scratch>();
    for (size_t v = 0; v < count; ++v) {
        // Maps kind to the mode the block carries: 0 to 0, 1 to 3, 2 to 5 and 3 to 1. The kernel
        // selectors passed after the voice loop repeat the 3 and the 5, so change them together.
        blocks.push_back(std::make_unique<Block>(kind == 0 ? 0 : kind == 1 ? 3 : kind == 2 ? 5 : 1));
        // When moving, cutoff climbs from 0.4 to about 0.7 and resonance falls from 0.7 to about
        // 0.5 over the block, including the four extra entries. The 0.01 per voice keeps the lanes
        // apart: voice 15 starts at 0.55. Otherwise the constants 0.6 and 0.7 stay.
        for (int i = 0; moving && i < kBlock + 4; ++i) {
            const float t = float(i) / float(kBlock);
            blocks.back()->cut[size_t(i)] = 0.4f + 0.3f * t + 0.01f * float(v);
            blocks.back()->res[size_t(i)] = 0.7f - 0.2f * t;
        }
        jobs[v].io = &blocks.back()->io;
    }
    for (auto _ : state) {
        // The per-voice preparation is inside the timed loop, so the figure covers coefficients or
        // drive as well as the lane kernel.
        for (size_t v = 0; v < count; ++v) {
            filterlanekernels::LaneVoice& job = jobs[v];
            if (kind == 3) {
                const FilterKernelIO& io = blocks[v]->io;
                // The drive stage must run first: the tone filters take its output buffers as
                // their input and write back to the same place.
                job.steady = shaperDrive(shaper[v], io);
                tone[v] = io;
                tone[v].inLeft = io.outLeft, tone[v].inRight = io.outRight;
                job.io = &tone[v];
                job.shaper = &shaper[v];
            } else if (kind == 2) {
                job.steady = scorpioCoefficients(scorpio[v], *job.io);
                job.channels = scorpio[v].channels;
            } else {
                job.steady = ladderCoefficients(*job.io, kind == 1, false);
                job.stages = kind == 1 ? acido[v].stages : perfecto[v].stages;
            }
        }
        if (kind == 3) filterlanekernels::tones(jobs.data(), voices, *scratch);
        else if (kind == 2) filterlanekernels::scorpios(5, jobs.data(), voices, *scratch);
        else filterlanekernels::ladders(kind == 1 ? filterlanekernels::kAcidoKind + 3 : 0, jobs.data(), voices, *scratch);
        benchmark::DoNotOptimize(blocks[0]->outL.data());
    }
    // Work is counted in voice frames, 512 * 16 = 8192 an iteration for 16 voices, so the 1 and 16
    // voice figures compare directly.
    state.counters["ns/frame"] = benchmark::Counter(double(state.iterations()) * kBlock * voices,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Every kind runs with 1 and 16 voices, settled and moving: 4 * 2 * 2 = 16 runs.
BENCHMARK(laneKernel)->Name("Lanes")->ArgsProduct({{0, 1, 2, 3}, {1, 16}, {0, 1}});
// Here and below the argument is the filter mode handed to Block; DenseRange includes both ends.
BENCHMARK(kernel<PerfectoState, processPerfecto>)->Name("Perfecto")->Arg(0)->Arg(1);
BENCHMARK(kernel<InfectoState, processInfecto>)->Name("Infecto")->Arg(0)->Arg(3);
BENCHMARK(kernel<ScorpioState, processScorpio>)->Name("Scorpio")->DenseRange(0, 5);
BENCHMARK(kernel<ComboState, processCombo>)->Name("Combo")->Arg(0)->Arg(2);
BENCHMARK(kernel<ShaperState, processShaper>)->Name("Shaper")->Arg(0)->Arg(1);
