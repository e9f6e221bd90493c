#pragma once
// A minimal host for driving a Zelvo_Parameters directly: controller, transport, one MIDI node and
// stereo output buffers. Everything runs on the test's thread.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "formats/aax/Zelvo_Parameters.h"
#include "platform/aax/AaxController.h"
#include "platform/aax/AaxMidiNode.h"
#include "support/TempDir.h"

namespace zelvo::test {

class TestHost : public AaxController, public AaxTransport, public AaxMidiNode {
public:
    float rate = 44100.0f;
    bool playing = true;
    double tempo = 120.0;
    int64_t ticks = 0;
    std::vector<AaxMidiPacket> packets;
    AaxMidiStream stream{0, nullptr};
    std::vector<float> left, right;

    AaxResult getSampleRate(float* r) const override { return *r = rate, kAaxOk; }
    AaxResult isPlaying(bool* p) const override { return *p = playing, kAaxOk; }
    AaxResult getTempo(double* t) const override { return *t = tempo, kAaxOk; }
    AaxResult getTickPosition(int64_t* t) const override { return *t = ticks, kAaxOk; }
    const AaxMidiStream* getStream() const override { return &stream; }
    AaxTransport* getTransport() const override { return const_cast<TestHost*>(this); }

    std::unique_ptr<Zelvo_Parameters> makeInstance() {
        std::unique_ptr<Zelvo_Parameters> p(static_cast<Zelvo_Parameters*>(Zelvo_Parameters::create()));
        if (p->initializeInstance(this) != kAaxOk) return nullptr;
        return p;
    }

    void midi(uint32_t offset, std::initializer_list<uint8_t> bytes) {
        AaxMidiPacket p{};
        p.offset = offset;
        p.length = uint32_t(bytes.size());
        std::memcpy(p.bytes, bytes.begin(), std::min<size_t>(bytes.size(), 4));
        packets.push_back(p);
    }

    // Renders one block of n frames with the queued MIDI, which is then cleared.
    void render(Zelvo_Parameters& plugin, int n) {
        left.assign(size_t(n), 0.5f);   // not zero, so that a block the plug-in skips shows
        right.assign(size_t(n), 0.5f);
        float* outputs[2] = {left.data(), right.data()};
        int32_t frames = n;
        stream = {uint32_t(packets.size()), packets.data()};
        AaxRenderInfo info{nullptr, outputs, &frames, this, nullptr, this};
        plugin.RenderAudio(&info);
        packets.clear();
    }
};

}  // namespace zelvo::test
