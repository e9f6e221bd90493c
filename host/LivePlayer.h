#pragma once
// The live host's audio callback, apart from the audio server: the MIDI events of one period in,
// two output buffers out, the plug-in driven through its exports exactly as `render` drives it.
// The server's callback (PlayCommand) only gathers its ports' buffers and events and calls process;
// tests call process directly.
#include <array>
#include <atomic>
#include <cstdint>

#include "host/HostSession.h"
#include "platform/aax/AaxMidiPacket.h"

struct LiveMidiEvent {
    uint32_t offset;        // frames into the period
    uint32_t size;          // bytes
    const uint8_t* bytes;
};

class LivePlayer {
public:
    // [main thread] The session must outlive the player.
    LivePlayer(HostSession& session, double tempoBpm) : session_(session), tempo_(tempoBpm) {}

    // [audio thread] One period of `frames` frames (any count; longer than the plug-in's largest
    // block it is rendered in parts). Events must come in time order; channel messages are passed on,
    // system messages (SysEx, clock, active sensing) are not. Allocates nothing, takes no lock.
    void process(const LiveMidiEvent* events, uint32_t count, float* left, float* right, uint32_t frames);

    // [any thread] Channel messages that found no room in a period's packet list.
    uint64_t droppedEvents() const { return dropped_.load(std::memory_order_relaxed); }
    // [any thread] Frames rendered so far, and the channel messages passed to the plug-in.
    int64_t frames() const { return frames_.load(std::memory_order_relaxed); }
    uint64_t messages() const { return messages_.load(std::memory_order_relaxed); }

    static constexpr uint32_t kMaxPart = 8192;        // frames per call into the plug-in
    static constexpr uint32_t kMaxPackets = 2048;     // channel messages per part

private:
    HostSession& session_;
    const double tempo_;
    std::atomic<int64_t> frames_{0};
    std::atomic<uint64_t> dropped_{0}, messages_{0};
    std::array<AaxMidiPacket, kMaxPackets> packets_{};
};
