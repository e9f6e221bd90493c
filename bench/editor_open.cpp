// Milliseconds to open the editor at 200 % offscreen: the host's editor object is created and bound
// to an instance, every view is built and the first frame is drawn into an offscreen surface. The
// first open of the process (theme pack read, images decoded) and the opens after it are reported
// apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "formats/aax/Zelvo_GUI.h"
#include "formats/aax/Zelvo_Parameters.h"
#include "formats/aax/Zelvo_View.h"
#include "instance/PluginBase.h"
#include "platform/aax/AaxEditor.h"
#include "platform/gui/CBitmap.h"
#include "storage/Chunk.h"

#include "BenchHost.h"

namespace {

// One instance at 200 % for the whole process; editors come and go on it as a host opens its window.
struct Instance {
    benchhost::ScratchUserData scratch{"zelvo-bench-editor-userdata"};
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

// Creates, binds and opens an editor offscreen and draws its first frame; the editor is closed
// and deleted after the clock stops.
double millisecondsToOpen() {
    Instance& in = instance();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AaxEditor> editor(static_cast<AaxEditor*>(Zelvo_GUI::create()));
    editor->attach(in.plugin.get());
    editor->openView(nullptr);
    CBitmap* firstFrame = static_cast<Zelvo_GUI*>(editor.get())->getView()->renderToBitmap();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!firstFrame || firstFrame->getHeight() != 535 * 2) std::abort();   // not the 200 % editor
    firstFrame->forget();
    editor->closeView();
    return ms;
}

// Measured once per process: only the very first open reads the theme pack and decodes images.
double firstMs = -1.0;

void ensureFirst() {
    if (firstMs < 0.0) firstMs = millisecondsToOpen();
}

void BM_EditorOpenFirst(benchmark::State& state) {
    ensureFirst();
    for (auto _ : state) state.SetIterationTime(firstMs / 1000.0);
    state.counters["ms"] = firstMs;
}

void BM_EditorOpenAfterFirst(benchmark::State& state) {
    ensureFirst();
    double total = 0.0;
    for (auto _ : state) {
        const double ms = millisecondsToOpen();
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_EditorOpenFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenAfterFirst)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
