#pragma once
// MIDI as a node hands it to the plug-in for one block: a count and an array of 16-byte packets.
#include <cstdint>

struct AaxMidiPacket {
    uint32_t offset;      // sample offset of the event within the block
    uint32_t length;      // how many of the four bytes are used
    uint8_t bytes[4];     // status byte, then up to two data bytes
    uint8_t immediate;    // sent outside the timeline (offset 0)
    uint8_t reserved[3];
};
static_assert(sizeof(AaxMidiPacket) == 16, "MIDI packets are 16 bytes");

struct AaxMidiStream {
    uint32_t count;   // number of packets
    const AaxMidiPacket* packets;
};
