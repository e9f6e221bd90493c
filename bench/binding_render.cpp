// The host binding's render callback at common host block sizes, with a few notes per block, and
// the cost of posting to and draining the audio queue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "formats/aax/Zelvo_Parameters.h"
#include "BenchHost.h"

namespace {

using benchhost::BenchHost;
using benchhost::ScratchUserData;

// Each iteration starts one note and ends the one before it, climbing from 48 to 72 and round
// again: at 49 the packets are on 49 and off 48, at 48 the off is for 72. The very first off
// therefore names a note that was never started.
void RenderBlock(benchmark::State& state) {
    // Declared first, so the environment points at the folder before create() runs, and the folder
    // is removed only after the plug-in and the host are destroyed.
    ScratchUserData scratch("zelvo-bench-userdata");
    BenchHost host;
    std::unique_ptr<Zelvo_Parameters> plugin(static_cast<Zelvo_Parameters*>(Zelvo_Parameters::create()));
    plugin->initializeInstance(&host);
    const int n = int(state.range(0));
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    float* outputs[2] = {left.data(), right.data()};
    int32_t frames = n;
    int note = 48;
    for (auto _ : state) {
        host.packets.clear();
        AaxMidiPacket on{};
        on.bytes[0] = 0x90;
        on.bytes[1] = uint8_t(note);
        on.bytes[2] = 100;
        AaxMidiPacket off = on;
        off.bytes[0] = 0x80;
        off.bytes[1] = uint8_t(note > 48 ? note - 1 : 72);
        host.packets = {on, off};
        note = note < 72 ? note + 1 : 48;
        // The stream is a count and a raw pointer, so it is set again after packets is assigned,
        // which may move the storage.
        host.stream = {uint32_t(host.packets.size()), host.packets.data()};
        AaxRenderInfo info{nullptr, outputs, &frames, &host, nullptr, &host};
        plugin->RenderAudio(&info);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(RenderBlock)->Arg(64)->Arg(512)->Arg(4096);

// One beginBlock() follows every 32 posts, so messages do not pile up from one iteration to the
// next; the rate counts messages, not blocks.
void FromUIPostAndDrain(benchmark::State& state) {
    ScratchUserData scratch("zelvo-bench-userdata");
    PluginBase core;
    core.initialize();
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) core.postFromUI({251, 9, 0.5});
        benchmark::DoNotOptimize(core.beginBlock());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 32);
}
BENCHMARK(FromUIPostAndDrain);

}  // namespace
