// The trash's work of one DELETE of many presets that no trash takes: their folder bound read-only into
// the home disk, so that no rename reaches the home trash and GIO gives up on each too, and no home
// trash yet. One iteration is one action over every preset, as DELETE's Yes runs it.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/Trash.h"

namespace {

namespace fs = std::filesystem;

// count preset files in a folder of their own, bound over itself read-only in this process's own mount
// table (root, or a user namespace that allows mounts). why says why not where it cannot.
class ReadOnlyPresets {
public:
    explicit ReadOnlyPresets(int count) {
        root_ = fs::temp_directory_path() / ("bench_trash_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(folder());
        fs::create_directories(root_ / "data");
        for (int i = 0; i < count; ++i) {
            files_.push_back((folder() / ("Preset number " + std::to_string(i) + ".zvp2")).string());
            std::ofstream(files_.back()) << "{\"name\":\"" << i << "\"}";
        }
        // The home trash of the data folder here: GIO reads it once, before its first use.
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder().c_str(), folder().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            why_ = std::string("no read-only bind mount here: ") + std::strerror(errno);
    }
    ~ReadOnlyPresets() {
        ::umount2(folder().c_str(), MNT_DETACH);
        fs::remove_all(root_);
    }
    fs::path folder() const { return root_ / "Many"; }
    const std::vector<std::string>& files() const { return files_; }
    const std::string& why() const { return why_; }

private:
    fs::path root_;
    std::vector<std::string> files_;
    std::string why_;
};

// range(0): the presets.
void BM_DeleteOfPresetsNoTrashTakes(benchmark::State& state) {
    const ReadOnlyPresets presets(int(state.range(0)));
    if (!presets.why().empty()) {
        state.SkipWithError(presets.why().c_str());
        return;
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        os::TrashAction trash;
        for (const std::string& file : presets.files()) {
            std::string why;
            kept += !trash.move(file, &why);
        }
    }
    if (kept != presets.files().size() * std::size_t(state.iterations())) state.SkipWithError("a trash took a preset");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DeleteOfPresetsNoTrashTakes)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
