// Milliseconds to create an instance and prepare it at 44100 Hz with 512-sample blocks: the
// first instance of the process (shared tables built) and a second one while the first lives.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "instance/PluginBase.h"

namespace {

std::unique_ptr<PluginBase> makeInstance() {
    auto plugin = std::make_unique<PluginBase>();
    plugin->initialize();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(512);
    plugin->setActive(true);
    return plugin;
}

double millisecondsToCreate(std::unique_ptr<PluginBase>& out) {
    const auto start = std::chrono::steady_clock::now();
    out = makeInstance();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of the process in MB (Linux).
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Measured once per process: only the very first creation builds the shared tables.
double firstMs = -1.0;
std::unique_ptr<PluginBase> firstInstance;

void ensureFirst() {
    if (firstMs < 0.0) firstMs = millisecondsToCreate(firstInstance);
}

void BM_FirstInstance(benchmark::State& state) {
    ensureFirst();
    for (auto _ : state) state.SetIterationTime(firstMs / 1000.0);
    state.counters["ms"] = firstMs;
}

void BM_SecondInstance(benchmark::State& state) {
    ensureFirst();
    double total = 0.0, grownMb = 0.0;
    for (auto _ : state) {
        std::unique_ptr<PluginBase> second;
        const double before = residentMb();
        const double ms = millisecondsToCreate(second);
        grownMb += residentMb() - before;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        second.reset();
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    // Resident memory the second instance adds while it lives.
    state.counters["residentMB"] = grownMb / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_FirstInstance)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondInstance)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
