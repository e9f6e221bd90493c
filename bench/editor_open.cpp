// Milliseconds to open the editor at 200 % offscreen: the host's editor object is created and bound
// to an instance, every view is built and the first frame is drawn into an offscreen surface.
//
// EditorOpenFirst is what a user waits for when a session opens: the first open of a process. Only
// one such open exists per process, so every iteration starts this program afresh (with
// --open-once) and reads back the time that process took; the instance is made before the clock
// starts, as a host makes it long before its window. Both the wall-clock time and the CPU time of
// the opening thread are reported: on a shared machine the second tells what the open costs
// itself, and so do the minor page faults of that thread (fresh memory touched). EditorOpenAfterFirst is the mean of ten opens after the first in one process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/aax/Zelvo_GUI.h"
#include "formats/aax/Zelvo_Parameters.h"
#include "formats/aax/Zelvo_View.h"
#include "instance/PluginBase.h"
#include "platform/aax/AaxEditor.h"
#include "platform/gui/CBitmap.h"
#include "storage/Chunk.h"

#include "BenchHost.h"

extern char** environ;

namespace {

// One instance at 200 % for the whole process; editors come and go on it as a host opens its window.
struct Instance {
    benchhost::ScratchUserData scratch{"zelvo-bench-editor-userdata-" + std::to_string(getpid())};
    benchhost::BenchHost host;
    std::unique_ptr<Zelvo_Parameters> plugin{static_cast<Zelvo_Parameters*>(Zelvo_Parameters::create())};
    Instance() {
        Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
        plugin->initializeInstance(&host);
        plugin->getCore()->getChunk()->setGuiScale(3);
    }
};

Instance& instance() {
    static Instance i;
    return i;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long threadMinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

struct OpenTime {
    double wallMs = 0, cpuMs = 0, faults = 0;
};

// Creates, binds and opens an editor offscreen and draws its first frame; the editor is closed
// and deleted after the clock stops.
OpenTime timeOneOpen() {
    Instance& in = instance();
    const long faults0 = threadMinorFaults();
    const double cpu0 = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AaxEditor> editor(static_cast<AaxEditor*>(Zelvo_GUI::create()));
    editor->attach(in.plugin.get());
    editor->openView(nullptr);
    CBitmap* firstFrame = static_cast<Zelvo_GUI*>(editor.get())->getView()->renderToBitmap();
    OpenTime t;
    t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.cpuMs = threadCpuMs() - cpu0;
    t.faults = double(threadMinorFaults() - faults0);
    if (!firstFrame || firstFrame->getHeight() != 535 * 2) std::abort();   // not the 200 % editor
    firstFrame->forget();
    editor->closeView();
    return t;
}

// A fresh process of this program that opens the editor once; false when it could not run.
bool firstOpenInNewProcess(OpenTime& t) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return false;
    self[len] = 0;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char flag[] = "--open-once";
    char* argv[] = {self, flag, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf", &t.wallMs, &t.cpuMs, &t.faults) == 3;
}

void BM_EditorOpenFirst(benchmark::State& state) {
    std::vector<double> wall, cpu, faults;
    for (auto _ : state) {
        OpenTime t;
        if (!firstOpenInNewProcess(t)) return state.SkipWithError("the editor could not be opened in a new process");
        state.SetIterationTime(t.wallMs / 1000.0);
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
        faults.push_back(t.faults);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ms"] = median(wall);
    state.counters["min_ms"] = wall.empty() ? 0.0 : *std::min_element(wall.begin(), wall.end());
    state.counters["max_ms"] = wall.empty() ? 0.0 : *std::max_element(wall.begin(), wall.end());
    state.counters["cpu_ms"] = median(cpu);
    state.counters["page_faults"] = median(faults);
}

void BM_EditorOpenAfterFirst(benchmark::State& state) {
    timeOneOpen();
    double total = 0.0, totalCpu = 0.0;
    for (auto _ : state) {
        const OpenTime t = timeOneOpen();
        state.SetIterationTime(t.wallMs / 1000.0);
        total += t.wallMs;
        totalCpu += t.cpuMs;
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = totalCpu / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_EditorOpenFirst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenAfterFirst)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--open-once") == 0) {
        instance();
        const OpenTime t = timeOneOpen();
        std::printf("%.3f %.3f %.0f\n", t.wallMs, t.cpuMs, t.faults);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
