#pragma once
// MIDI as a node hands it to the plug-in for one block: a count and an array of 16-byte packets.
#include <cstdint>

struct AAX_CMidiPacket {
    uint32_t mTimestamp;     // sample offset of the event within the block
    uint32_t mLength;        // bytes used in mData
    uint8_t mData[4];        // status byte, then up to two data bytes
    uint8_t mIsImmediate;
    uint8_t mReserved[3];
};
static_assert(sizeof(AAX_CMidiPacket) == 16, "MIDI packets are 16 bytes");

struct AAX_CMidiStream {
    uint32_t mBufferSize;            // number of packets
    const AAX_CMidiPacket* mBuffer;
};
