// The host binding's render callback at common host block sizes, with a few notes per block, and
// the cost of posting to and draining the audio queue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "formats/aax/Zelvo_Parameters.h"
#include "platform/aax/AaxController.h"
#include "platform/aax/AaxMidiNode.h"

namespace {

class BenchHost : public AaxController, public AaxTransport, public AaxMidiNode {
public:
    std::vector<AaxMidiPacket> packets;
    AaxMidiStream stream{0, nullptr};
    AaxResult getSampleRate(float* r) const override { return *r = 44100.0f, kAaxOk; }
    AaxResult isPlaying(bool* p) const override { return *p = true, kAaxOk; }
    AaxResult getTempo(double* t) const override { return *t = 120.0, kAaxOk; }
    AaxResult getTickPosition(int64_t* t) const override { return *t = 0, kAaxOk; }
    const AaxMidiStream* getStream() const override { return &stream; }
    AaxTransport* getTransport() const override { return const_cast<BenchHost*>(this); }
};

// Keeps the benchmark's configuration and learn table out of the user's folder.
struct ScratchUserData {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelvo-bench-userdata";
    ScratchUserData() {
        std::filesystem::create_directories(dir);
        setenv("APPDATA", dir.c_str(), 1);
        setenv("LOCALAPPDATA", dir.c_str(), 1);
    }
    ~ScratchUserData() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void RenderBlock(benchmark::State& state) {
    ScratchUserData scratch;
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
        host.stream = {uint32_t(host.packets.size()), host.packets.data()};
        AaxRenderInfo info{nullptr, outputs, &frames, &host, nullptr, &host};
        plugin->RenderAudio(&info);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(RenderBlock)->Arg(64)->Arg(512)->Arg(4096);

void FromUIPostAndDrain(benchmark::State& state) {
    ScratchUserData scratch;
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
