#include "engine/EngineContext.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/MutexGuard.h"

namespace {

constexpr uint64_t kHeaderBytes = 16;

// Free block header, at the start of every free block.
struct FreeBlock {
    uint64_t size;        // bytes, header included
    uint8_t* next;
};

uint64_t offsetFor(const uint8_t* block) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    const uint64_t misalign = address & 15u;
    return misalign == 0 ? kHeaderBytes : (16 - misalign) + kHeaderBytes;
}

}  // namespace

EngineContext::EngineContext() = default;

EngineContext::~EngineContext() {
    bufferRegistry.clear();
    freeArena();
}

void EngineContext::freeArena() {
    std::free(arena);
    arena = nullptr;
    arenaSize = 0;
    freeList = nullptr;
    usedBytes = peakBytes = 0;
    overflowBuffers.clear();
}

uint64_t EngineContext::arenaBytesFor(int blockSize, float sampleRate) {
    const uint64_t perBlock = static_cast<uint64_t>(blockSize / 32 + 1) * 917504ull;
    const double perRate = static_cast<double>(sampleRate) * 20971520.0 / 44100.0;
    return perBlock + static_cast<uint64_t>(perRate);
}

bool EngineContext::allocateArena() {
    if (sampleRate < 0.0f || blockSize < 0)
        return false;
    freeArena();
    const uint64_t size = arenaBytesFor(blockSize, sampleRate);
    arena = static_cast<uint8_t*>(std::malloc(size));
    if (arena == nullptr)
        return false;
    arenaSize = size;
    resetArena();
    return true;
}

void EngineContext::resetArena() {
    usedBytes = 0;
    peakBytes = 0;
    overflowFailed = false;
    overflowBuffers.clear();
    // Every registered buffer is in use, so forgetting the in-use ones empties the registry.
    bufferRegistry.clear();
    if (arena == nullptr) {
        freeList = nullptr;
        return;
    }
    auto* head = reinterpret_cast<FreeBlock*>(arena);
    head->size = arenaSize;
    head->next = nullptr;
    freeList = arena;
}

void* EngineContext::allocate(uint64_t n) {
    uint8_t** link = &freeList;
    for (uint8_t* block = freeList; block != nullptr;) {
        auto* header = reinterpret_cast<FreeBlock*>(block);
        const uint64_t k = offsetFor(block);
        if (header->size >= k + n) {
            const uint64_t used = k + n;
            // A remainder too small to hold a free-block header cannot be listed; it goes with
            // the piece (the piece's recorded size stays k + n, as its users expect).
            if (header->size - used >= sizeof(FreeBlock)) {
                auto* rest = reinterpret_cast<FreeBlock*>(block + used);
                rest->size = header->size - used;
                rest->next = header->next;
                *link = reinterpret_cast<uint8_t*>(rest);
            } else {
                *link = header->next;
            }
            uint8_t* buffer = block + k;
            *reinterpret_cast<uint64_t*>(buffer - 16) = used;
            buffer[-8] = static_cast<uint8_t>(k - 16);
            usedBytes += used;
            if (peakBytes < usedBytes)
                peakBytes = usedBytes;
            return buffer;
        }
        link = &header->next;
        block = header->next;
    }
    return nullptr;
}

float* EngineContext::allocateBuffer(int n, const char* name) {
    MutexGuard guard(&lock);
    const uint64_t count = n < 0 ? 0 : static_cast<uint64_t>(n);
    const uint64_t size = (count * 4 + 16 + 15) & ~uint64_t(15);
    void* piece = allocate(size);
    if (piece == nullptr) {
        // The arena was sized too small for this configuration: keep the module safe with a
        // heap buffer and let the engine stay silent until the next successful preparation.
        overflowFailed = true;
        overflowBuffers.emplace_back(new float[size / 4]);
        piece = overflowBuffers.back().get();
    }
    std::memset(piece, 0, size);
    bufferRegistry[piece] = BufferEntry{size, name ? name : "", true};
    return static_cast<float*>(piece);
}

void EngineContext::updateNoteClock(int offset) {
    const float now = clock.seconds(offset);
    noteInterval = now - lastNoteTime;
    lastNoteTime = now;
}
