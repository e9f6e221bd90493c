#pragma once
// A minimal host for driving a Zelvo_Parameters directly: controller, transport, one MIDI node and
// stereo output buffers. Everything runs on the test's thread.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "formats/aax/Zelvo_Parameters.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IMIDINode.h"
#include "support/TempDir.h"

namespace zelvo::test {

class TestHost : public AAX_IController, public AAX_ITransport, public AAX_IMIDINode {
public:
    float rate = 44100.0f;
    bool playing = true;
    double tempo = 120.0;
    int64_t ticks = 0;
    std::vector<AAX_CMidiPacket> packets;
    AAX_CMidiStream stream{0, nullptr};
    std::vector<float> left, right;

    AAX_Result GetSampleRate(float* r) const override { return *r = rate, AAX_SUCCESS; }
    AAX_Result IsTransportPlaying(bool* p) const override { return *p = playing, AAX_SUCCESS; }
    AAX_Result GetCurrentTempo(double* t) const override { return *t = tempo, AAX_SUCCESS; }
    AAX_Result GetCurrentTickPosition(int64_t* t) const override { return *t = ticks, AAX_SUCCESS; }
    const AAX_CMidiStream* GetNodeBuffer() const override { return &stream; }
    AAX_ITransport* GetTransport() const override { return const_cast<TestHost*>(this); }

    std::unique_ptr<Zelvo_Parameters> makeInstance() {
        std::unique_ptr<Zelvo_Parameters> p(static_cast<Zelvo_Parameters*>(Zelvo_Parameters::create()));
        if (p->Initialize(this) != AAX_SUCCESS) return nullptr;
        return p;
    }

    void midi(uint32_t offset, std::initializer_list<uint8_t> bytes) {
        AAX_CMidiPacket p{};
        p.mTimestamp = offset;
        p.mLength = uint32_t(bytes.size());
        std::memcpy(p.mData, bytes.begin(), std::min<size_t>(bytes.size(), 4));
        packets.push_back(p);
    }

    // Renders one block of n frames with the queued MIDI, which is then cleared.
    void render(Zelvo_Parameters& plugin, int n) {
        left.assign(size_t(n), 0.5f);   // not zero, so that a block the plug-in skips shows
        right.assign(size_t(n), 0.5f);
        float* outputs[2] = {left.data(), right.data()};
        int32_t frames = n;
        stream = {uint32_t(packets.size()), packets.data()};
        AAX_SInstrumentRenderInfo info{nullptr, outputs, &frames, this, nullptr, this};
        plugin.RenderAudio(&info);
        packets.clear();
    }
};

}  // namespace zelvo::test
