#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineClock.h"
#include "engine/NoteEvent.h"
#include "platform/os/Mutex.h"

class MixedTables;
struct PitchTables;

// Per-engine shared state: the buffer arena every block buffer is carved from, the registry of
// named buffers, tempo, play mode, and the per-voice tables through which the MIDI module and the
// amplitude envelope publish their state. Every module, voice and component keeps a pointer to it.
class EngineContext {
public:
    static constexpr int kVoices = 17;   // 0-15 polyphonic voices, 16 the mono voice

    struct BufferEntry {
        uint64_t bytes = 0;
        std::string name;
        bool inUse = false;
    };

    // [main thread] empty registry, no arena yet.
    EngineContext();
    // [main thread]
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // [preparing thread] (Re)allocates the arena for sampleRate and blockSize and resets it.
    // False while either is unset (negative) or when the memory cannot be had.
    bool allocateArena();
    // [preparing thread] Makes the whole arena one free block and forgets every buffer.
    void resetArena();
    // [preparing thread] The next piece of n bytes, on a cache line (64 bytes), after a header gap
    // of at least 16 bytes; null when the rest of the arena cannot hold it.
    void* allocate(uint64_t n);
    // [preparing thread] A zeroed buffer of n floats that may be used up to n + 4 floats, written
    // here, so that its pages are resident before the audio thread first uses it.
    // Never null: a request the arena cannot hold is served from the heap instead and marks the
    // context as failed (allocationFailed()), so the engine stays silent rather than writing
    // past its buffers.
    float* allocateBuffer(int n, const char* name);
    // [preparing thread] The same for a long delay line that is written a sample at a time as it
    // plays: its pages are left as the zero pages they are until then, so that a line that is
    // never used (or only its start) costs no resident memory. Each page the line reaches later
    // is taken on the audio thread, a page per 1024 samples written.
    float* allocateLine(int n, const char* name);
    // [audio thread] Records the time of a note-on at frame offset of the coming block and the
    // interval since the previous one.
    void updateNoteClock(int offset);

    // Arena size in bytes for a block size (frames) and sample rate (Hz): 896 KiB per started
    // 32 frames plus 20 MiB per 44100 Hz.
    static uint64_t arenaBytesFor(int blockSize, float sampleRate);

    bool hasArena() const { return arena != nullptr; }
    bool allocationFailed() const { return overflowFailed; }
    const std::map<const void*, BufferEntry>& registry() const { return bufferRegistry; }

    // Fields in the order of the design; the engine and its modules read and write them directly.
    Mutex lock;                            // taken while a named buffer is allocated
    uint8_t* arena = nullptr;
    uint64_t peakBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t arenaSize = 0;
    uint8_t* freeList = nullptr;           // start of the unused rest of the arena, null when none
    int32_t startFlag = 1;
    // [audio thread] Nothing has sounded since the engine was prepared or its voices and tails
    // were cleared.
    bool atRest = true;
    // [audio thread, between blocks] Set by the owner while it hands values over at rest: the
    // smoothers take them at once, since a glide to them could only be heard in the first notes
    // after a patch is set, and would cost those notes' blocks the glide.
    bool takeAtOnce = false;
    float tempo = 120.0f;                  // beats per minute
    std::map<const void*, BufferEntry> bufferRegistry;
    const NoteEvent* noteStreams[kVoices] = {};
    // Per voice: true when the engine knows this block's stream holds no code at all (every
    // oscCode, envCode and lfoCode 0, every event mask 0), so its readers may skip the scan.
    // False says nothing either way.
    bool quietStreams[kVoices] = {};
    // Per voice: true when, besides being quiet, this block's stream holds one pitch throughout
    // (a held note), so a reader needs neither the codes nor a comparison of the pitches.
    bool steadyStreams[kVoices] = {};
    // Per voice, where steadyStreams holds: that one pitch (the stream's first record's), kept
    // here beside the flags so that the readers need not reach into the stream for it.
    float steadyPitches[kVoices] = {};
    float** pitchBuffers = nullptr;        // per voice, note number / 127 per sample
    int32_t** eventMasks = nullptr;        // per voice, event mask per sample
    int32_t** envelopeStage = nullptr;     // per voice, env1's stage copy (0 idle)
    int32_t** voiceActive = nullptr;       // per voice, non-zero while the voice sounds
    float** envelopePhase = nullptr;       // per voice, env1's position within its stage
    float** envelopeStateB = nullptr;      // per voice, env1's level at the last note start
    float noteInterval = 0.0f;             // seconds between the last two note-ons
    float lastNoteTime = 0.0f;             // engine clock seconds of the last note-on
    int32_t playMode = 0;                  // 0-3 mono, 4-5 poly
    int32_t polyphony = 1;                 // 1-16
    int32_t anticlick = 0;
    float sampleRate = -1.0f;              // Hz, -1 until known
    float** envelopeOutputs = nullptr;     // env1's per-voice output buffers
    uint8_t** envelopeStateC = nullptr;    // per voice, env1's fresh-start flag
    int64_t** envelopeIdleSince = nullptr; // per voice, the sample (renderedFrames' clock) env1 last fell idle at
    int32_t blockSize = 0;                 // frames
    // Frames rendered before the current block, however the host cut them: the sample clock
    // on which the voices' shared start state is kept.
    int64_t renderedFrames = 0;
    // [audio thread] The frame of the current block of `frames` at which env1 of voice v fell
    // idle, or -1 when it did not in this block.
    int idleFrame(int v, int frames) const {
        const int64_t* idle = envelopeIdleSince ? envelopeIdleSince[v] : nullptr;
        const int64_t at = idle ? *idle - renderedFrames : -1;
        return at >= 0 && at < frames ? int(at) : -1;
    }

    // Rate-dependent tables of this engine's sample rate (shared with engines at the same rate).
    std::shared_ptr<const PitchTables> pitchTables;
    // The band-limited waves the oscillators' lane readers play premixed, per note (never null).
    std::unique_ptr<MixedTables> mixedTables;
    // The audio's time behind the note clock, the envelopes' restart window and the LFO restart.
    EngineClock clock;

private:
    float* allocatePiece(int n, const char* name, bool touch);
    void freeArena();
    // Records that arena bytes up to end (exclusive) may no longer be zero.
    void markWritten(const uint8_t* end);

    bool overflowFailed = false;
    uint64_t freeBytes = 0;  // size of the unused rest from freeList
    uint64_t zeroFrom = 0;   // arena offset from which every byte is still zero
    std::vector<std::unique_ptr<float[]>> overflowBuffers;
};
