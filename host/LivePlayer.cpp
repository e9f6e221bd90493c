/*
 * Renders one period by cutting it into parts of at most kMaxPart frames, each handed to the
 * session with the packets that fall in it. One cursor walks the events across the parts, so they
 * must come in time order. The counters are relaxed atomics that other threads may read while a
 * period runs, and the frame position carries over into the next period.
 */
#include "host/LivePlayer.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes of a channel message by its status; 0 for system messages and stray data bytes.
uint32_t channelMessageSize(uint8_t status) {
    switch (status & 0xF0) {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
        case 0xC0: case 0xD0: return 2;
        default: return 0;
    }
}

}  // namespace

void LivePlayer::process(const LiveMidiEvent* events, uint32_t count, float* left, float* right, uint32_t frames) {
    uint32_t next = 0;
    int64_t position = frames_.load(std::memory_order_relaxed);
    for (uint32_t first = 0; first < frames; first += kMaxPart) {
        const uint32_t n = std::min(kMaxPart, frames - first);
        uint32_t used = 0;
        for (; next < count && events[next].offset < first + n; ++next) {
            const LiveMidiEvent& e = events[next];
            const uint32_t size = e.size && e.bytes ? channelMessageSize(e.bytes[0]) : 0;
            if (size == 0 || e.size < size) continue;
            if (used == kMaxPackets) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            AaxMidiPacket& p = packets_[used++];
            p = AaxMidiPacket{};
            // Offsets are relative to the part: an event at frame 10000 lands at 1808 of the
            // second part.
            p.offset = e.offset > first ? e.offset - first : 0;
            p.length = size;
            std::memcpy(p.bytes, e.bytes, size);
        }
        if (used) messages_.fetch_add(used, std::memory_order_relaxed);
        session_.renderPackets(left + first, right + first, int(n), packets_.data(), used, position, tempo_);
        position += n;
    }
    frames_.store(position, std::memory_order_relaxed);
}
