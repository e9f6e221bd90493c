// Milliseconds to create an instance and prepare it at 44100 Hz with 512-sample blocks: the
// first instance of the process (shared tables built) and a second one while the first lives.
// Then the instance's state as the host saves and restores it with its session.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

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

// The state text the host stores (parameters, settings, browser state; compressed and encoded).
void BM_StateSave(benchmark::State& state) {
    ensureFirst();
    size_t bytes = 0;
    for (auto _ : state) {
        const char* text = nullptr;
        bytes = firstInstance->getChunk()->serialize(&text);
        benchmark::DoNotOptimize(text);
    }
    if (bytes == 0) state.SkipWithError("the state was not written");
    state.counters["bytes"] = double(bytes);
}

void BM_StateRestore(benchmark::State& state) {
    ensureFirst();
    const char* text = nullptr;
    const size_t length = firstInstance->getChunk()->serialize(&text);
    const std::string saved(text ? text : "", length);
    for (auto _ : state) {
        if (firstInstance->getChunk()->deserialize(saved.data(), saved.size()) != 1) {
            state.SkipWithError("the state was not restored");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_FirstInstance)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondInstance)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateRestore)->Unit(benchmark::kMicrosecond);
