#pragma once
// A session chunk as the host stores it: a 56-byte header, then dataSize data bytes.
#include <cstddef>
#include <cstdint>

#include "platform/aax/AaxTypes.h"

struct AaxChunkHeader {
    int32_t dataSize;               // data bytes after the header
    int32_t version;
    AaxTypeId manufacturerId;
    AaxTypeId productId;
    AaxTypeId pluginId;
    AaxTypeId chunkId;
    char name[32];
};
static_assert(sizeof(AaxChunkHeader) == 56, "chunk data starts at byte 56");

struct AaxChunk {
    AaxChunkHeader header;
    char data[1];                   // header.dataSize bytes, allocated by the host together with the header
};
static_assert(offsetof(AaxChunk, data) == 56, "chunk data starts at byte 56");

// Bytes the host allocates for a chunk of dataSize bytes.
inline size_t aaxChunkBytes(uint32_t dataSize) { return sizeof(AaxChunkHeader) + dataSize; }
