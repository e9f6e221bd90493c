#pragma once
// A session chunk as the host stores it: a 56-byte header, then fSize data bytes.
#include <cstddef>
#include <cstdint>

#include "platform/aax/AAX.h"

struct AAX_SPlugInChunkHeader {
    int32_t fSize;              // data bytes after the header
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    char fName[32];
};
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56, "chunk data starts at byte 56");

struct AAX_SPlugInChunk {
    AAX_SPlugInChunkHeader fHeader;
    char fData[1];   // fHeader.fSize bytes, allocated by the host together with the header
};
static_assert(offsetof(AAX_SPlugInChunk, fData) == 56, "chunk data starts at byte 56");

// Bytes the host allocates for a chunk of dataSize bytes.
inline size_t AAX_ChunkAllocationSize(uint32_t dataSize) { return sizeof(AAX_SPlugInChunkHeader) + dataSize; }
