#include "engine/EngineContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/osc/MixedTables.h"
#include "platform/os/MutexGuard.h"

namespace {

constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kAlignment = 64;

// Pieces start on a cache line: a block's buffers are read a whole vector at a time, and with
// 64-byte vectors a piece off the line would split three loads in four across two lines.
uint64_t offsetFor(const uint8_t* block) {
    const auto address = reinterpret_cast<uintptr_t>(block) + kHeaderBytes;
    return kHeaderBytes + ((kAlignment - (address & (kAlignment - 1))) & (kAlignment - 1));
}

}  // namespace

EngineContext::EngineContext() : mixedTables(std::make_unique<MixedTables>()) {}

EngineContext::~EngineContext() {
    bufferRegistry.clear();
    freeArena();
}

void EngineContext::freeArena() {
    std::free(arena);
    arena = nullptr;
    arenaSize = 0;
    zeroFrom = 0;
    freeList = nullptr;
    freeBytes = 0;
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
    // calloc hands a block this large over as untouched zero pages: nothing is written until a
    // buffer is used, so the arena costs neither the zeroing time nor resident memory up front.
    arena = static_cast<uint8_t*>(std::calloc(1, size));
    if (arena == nullptr)
        return false;
    arenaSize = size;
    zeroFrom = 0;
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
        freeBytes = 0;
        return;
    }
    // The free region's bounds live here, not in the arena, so that no arena page is touched
    // before a module writes its buffer.
    freeList = arena;
    freeBytes = arenaSize;
}

void EngineContext::markWritten(const uint8_t* end) {
    const auto offset = static_cast<uint64_t>(end - arena);
    if (zeroFrom < offset)
        zeroFrom = offset < arenaSize ? offset : arenaSize;
}

void* EngineContext::allocate(uint64_t n) {
    if (freeList == nullptr)
        return nullptr;
    const uint64_t k = offsetFor(freeList);
    if (freeBytes < k + n)
        return nullptr;
    const uint64_t used = k + n;
    uint8_t* buffer = freeList + k;
    // A remainder smaller than a piece's header cannot serve anything; it goes with the piece
    // (whose recorded size stays k + n).
    if (freeBytes - used >= kHeaderBytes) {
        freeList += used;
        freeBytes -= used;
    } else {
        freeList = nullptr;
        freeBytes = 0;
    }
    usedBytes += used;
    if (peakBytes < usedBytes)
        peakBytes = usedBytes;
    // The caller may write the whole piece.
    markWritten(buffer + n);
    return buffer;
}

float* EngineContext::allocateBuffer(int n, const char* name) { return allocatePiece(n, name, true); }

float* EngineContext::allocateLine(int n, const char* name) { return allocatePiece(n, name, false); }

float* EngineContext::allocatePiece(int n, const char* name, bool touch) {
    MutexGuard guard(&lock);
    const uint64_t count = n < 0 ? 0 : static_cast<uint64_t>(n);
    const uint64_t size = (count * 4 + 16 + 15) & ~uint64_t(15);
    // Arena bytes from zeroFrom on have never been written since the arena was obtained zeroed:
    // only the part of the piece below it needs clearing (taken before allocate moves it).
    const uint64_t cleanFrom = zeroFrom;
    void* piece = allocate(size);
    if (piece != nullptr) {
        const auto offset = static_cast<uint64_t>(static_cast<uint8_t*>(piece) - arena);
        if (touch)
            std::memset(piece, 0, size);
        else if (offset < cleanFrom)
            std::memset(piece, 0, std::min(size, cleanFrom - offset));
    } else {
        // The arena was sized too small for this configuration: keep the module safe with a
        // heap buffer and let the engine stay silent until the next successful preparation.
        overflowFailed = true;
        overflowBuffers.emplace_back(new float[size / 4]);
        piece = overflowBuffers.back().get();
        std::memset(piece, 0, size);
    }
    bufferRegistry[piece] = BufferEntry{size, name ? name : "", true};
    return static_cast<float*>(piece);
}

void EngineContext::updateNoteClock(int offset) {
    const float now = clock.seconds(offset);
    noteInterval = now - lastNoteTime;
    lastNoteTime = now;
}
