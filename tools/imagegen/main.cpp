// Draws every editor image at three scales and five themes and packs them:
//   --builtin FILE  theme 0 and ids from 900 up (linked into the library)
//   --themes FILE   themes 1 to 4 (the theme resource file of the bundle)
//   --png-dir DIR   also writes each image as <id>_t<theme>_s<scale index>.png, for looking at
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/gui/LeakSuppressions.h"
#include "platform/gui/ResourcePack.h"
#include "tools/imagegen/BitmapTable.h"
#include "tools/imagegen/Painter.h"
#include "tools/imagegen/Theme.h"

namespace fs = std::filesystem;
using namespace imagegen;

namespace {

// Points at the table's spec instead of copying it, so the table must outlive the workers.
struct Job { const BitmapSpec* spec; int theme; int scaleIndex; bool builtin; };

// Writes to a temporary name and renames it at the end, so a failed write leaves an earlier file
// at the path untouched.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    fs::path p(path);
    std::error_code ec;
    // The error is not checked here: without the directory, opening the file below fails and
    // returns false.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so buffered bytes are flushed
        // first.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!out) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::string builtinPath, themesPath, pngDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option without a value yields an empty string, which later counts as the option not
        // being given.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--builtin") builtinPath = next();
        else if (a == "--themes") themesPath = next();
        else if (a == "--png-dir") pngDir = next();
        else {
            std::fprintf(stderr, "usage: %s [--builtin FILE] [--themes FILE] [--png-dir DIR]\n", argv[0]);
            return 2;
        }
    }
    std::vector<Job> jobs;
    for (const auto& spec : bitmapTable())
        for (int th = 0; th < kThemeCount; ++th)
            for (int si = 1; si <= 3; ++si) {
                // Such a spec gives 3 jobs, one per scale, where the others give 15.
                if (spec.id >= 900 && th > 0) continue;  // one set, in the library
                jobs.push_back({&spec, th, si, th == 0 || spec.id >= 900});
            }

    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> builtin, themed;
    std::mutex m;
    // Shared by the workers as the index of the next undrawn job.
    std::atomic<size_t> nextJob{0};
    std::atomic<bool> failed{false};
    // hardware_concurrency() may return 0 when unknown, which becomes one worker; 8 cores give
    // three.
    unsigned workers = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    const auto work = [&] {
        // The atomic increment gives each index to a single worker. The job list is complete
        // before the threads start, so it is read without the lock.
        for (size_t j; (j = nextJob++) < jobs.size();) {
            const Job& job = jobs[j];
            // Scale indexes 1, 2 and 3 give 1.0, 1.5 and 2.0.
            double scale = 1.0 + 0.5 * (job.scaleIndex - 1);
            std::vector<uint8_t> png = paintPng(*job.spec, job.theme, scale);
            // A failure doesn't stop the other jobs, but main then returns 1 before writing either
            // pack.
            if (png.empty()) { failed = true; continue; }
            if (!pngDir.empty()) {
                std::string name = pngDir + "/" + std::to_string(job.spec->id) + "_t" + std::to_string(job.theme) + "_s" +
                                   std::to_string(job.scaleIndex) + ".png";
                if (!writeAtomically(name, png)) failed = true;
            }
            uint32_t rid = uint32_t(resourceId(job.spec->id, job.theme, job.scaleIndex));
            // Guards both result lists. It is taken only for the append, so drawing and PNG
            // writing run in parallel.
            std::lock_guard<std::mutex> g(m);
            (job.builtin ? builtin : themed).emplace_back(rid, std::move(png));
        }
    };
    std::vector<std::thread> pool;
    // A worker that cannot be started (the user's limit of threads) leaves the jobs to those that were,
    // or to this thread.
    try {
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
    } catch (const std::system_error&) {
    }
    if (pool.empty()) work();
    // All workers must finish before the flag is read and the lists are moved from.
    for (auto& t : pool) t.join();
    if (failed) {
        std::fprintf(stderr, "imagegen: an image could not be drawn or written\n");
        return 1;
    }
    // An empty path skips the pack, and && then leaves its list unbuilt.
    if (!builtinPath.empty() && !writeAtomically(builtinPath, ResourcePack::build(std::move(builtin)))) {
        std::fprintf(stderr, "imagegen: cannot write %s\n", builtinPath.c_str());
        return 1;
    }
    if (!themesPath.empty() && !writeAtomically(themesPath, ResourcePack::build(std::move(themed)))) {
        std::fprintf(stderr, "imagegen: cannot write %s\n", themesPath.c_str());
        return 1;
    }
    std::printf("imagegen: %zu images\n", jobs.size());
    return 0;
}
