// A forced full reindex of a workspace holding many preset files, as after an upgrade or a rescan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>
#include <string>

#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

namespace {

namespace fs = std::filesystem;

// A workspace of count preset files spread over folders of 100, written by the preset writer.
class Library {
public:
    // Builds the whole tree before any timing starts. The factory folder is created but stays
    // empty, while the workspace folder appears as the parent of folder0. The fixed generator seed
    // repeats the same parameter values from run to run.
    explicit Library(int count) {
        // The process id keeps simultaneous runs apart, and remove_all clears what an interrupted
        // run with the same id may have left.
        root_ = fs::temp_directory_path() / ("bench_reindex_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "factory");
        Bank bank;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const char* const tags[] = {"Bass", "Lead", "Pad", "Keys", "FX"};
        for (int i = 0; i < count; ++i) {
            const fs::path folder = workspace() / ("folder" + std::to_string(i / 100));
            // Files arrive in index order, so a folder is needed only at each multiple of 100:
            // preset 250 goes into folder2, created at 200.
            if (i % 100 == 0) fs::create_directories(folder);
            Preset preset;
            for (int p = 0; p < Bank::kParameterCount; ++p) preset.setParameter(p, unit(rng));
            preset.setAuthor("author" + std::to_string(i % 37));
            // The pair cycles through all 25 combinations: 7 gives Pad and Lead, while 6 gives
            // Lead twice.
            preset.setTags({tags[i % 5], tags[(i / 5) % 5]});
            writePresetFile((folder / ("preset" + std::to_string(i) + ".zvp2")).string(), preset, bank);
        }
    }
    ~Library() { fs::remove_all(root_); }
    fs::path workspace() const { return root_ / "workspace"; }
    fs::path factory() const { return root_ / "factory"; }

private:
    fs::path root_;
};

void BM_ForcedReindex(benchmark::State& state) {
    // Declared before storage, so the files are deleted only after storage is destroyed.
    const Library library(static_cast<int>(state.range(0)));
    MetadataStorage storage;
    storage.setWorkspace(nullptr, library.workspace().string(), library.factory().string());
    for (auto _ : state) {
        const StorageResult result = storage.reindex(true, true, std::string());
        if (result.isError()) state.SkipWithError("reindex failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ForcedReindex)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
