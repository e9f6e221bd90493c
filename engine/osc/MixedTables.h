#pragma once
// One engine's band-limited waves premixed for the notes that sit between two band-limit levels.
// Such a note plays level A * (1 - w) + level B * w (Wavetables::bandLimit); the lane readers
// would read both levels and mix them every sample, so the mix is worked out once per (wave, note)
// into a table of the Wavetables layout (4096 points, the copy of point 0) that they read alone.
// The sum is rounded once a point instead of once a read, so a read differs from the two-level
// read by float rounding only (a few ulps), and a table's values never depend on which slot holds
// it or when it was filled: the cache's state never shows in the output. (A premixed point is
// rounded once where the two-level read rounds three times, so it is no further from the exact
// crossfade. Whole renders of the benchmark patches against the two-level read, 3 s of the
// chord: heavy -108.8 dB, heavy-saw -110.2 dB, ladder-fx -112.7 dB, at 48 kHz in blocks of 100
// heavy -108.5 dB, ladder-fx -112.7 dB; the drive, resonance and phase modulation of those
// patches magnify the rounding.)
//
// A fixed pool of slots, allocated with the engine and left untouched until a note needs it (so
// an instance starts fast and only the tables in use become resident). A look-up never fills: a
// miss is noted, and the lane readers premix the two levels' points as they read them, which
// gives the very values the table would hold (the same products and sum, unfused). The noted
// tables are filled a few at a time between blocks (fillRequested), so that a chord of new notes
// costs no burst of fills in its first block and the output never depends on the pool. A fill
// evicts the least recently used by a clock sweep, never the tables handed out by the last few
// look-ups.
//
// The tables a patch is known to read are filled before it plays, on the thread that sets it
// (prefill): into slots the audio thread has never taken, reserved from the top of the pool,
// handed over through a queue that the audio thread adopts between blocks (an index entry per
// table, no fill). Those slots then join the clock as any other. The setting side may take up to
// half of the pool over the engine's life, so the audio thread always keeps room of its own, and
// a table is never rewritten once handed over.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/osc/Wavetables.h"
#include "platform/os/Mutex.h"

class MixedTables {
public:
    static constexpr int kFirstNote = 48;   // below: level 0 alone
    static constexpr int kNotes = 72;       // from 120 on: level 7 alone
    static constexpr int kDefaultSlots = 192;
    static constexpr int kRecent = 4;       // look-ups whose tables stay put
    static constexpr int kMinSlots = 2 * kRecent;

    // [main thread] A pool of slots tables (at least kMinSlots); its memory is reserved, not touched.
    explicit MixedTables(int slots = kDefaultSlots);
    ~MixedTables();
    MixedTables(const MixedTables&) = delete;
    MixedTables& operator=(const MixedTables&) = delete;

    static constexpr int kQueue = 256;       // misses noted for filling

    // [audio thread] The premixed table of wave (0-48) at note (0-127), or null: where the note
    // reads one level alone (its weight is 0 or 1), the wave is out of range, or the table is not
    // in the pool (then it is noted for fillRequested).
    const float* find(int wave, int note) {
        const unsigned k = unsigned(note - kFirstNote);
        if (k >= unsigned(kNotes) || unsigned(wave) >= unsigned(Wavetables::kWaves)) return nullptr;
        const int slot = index_[wave][k];
        if (slot < 0) {
            if (slot == kAbsent) request(wave, note);
            return nullptr;
        }
        use(slot);
        return pool_ + std::size_t(slot) * Wavetables::kTableStride;
    }
    // [audio thread] find without noting a miss (for a table only worth reading where it is).
    const float* peek(int wave, int note) const {
        const unsigned k = unsigned(note - kFirstNote);
        if (k >= unsigned(kNotes) || unsigned(wave) >= unsigned(Wavetables::kWaves)) return nullptr;
        const int slot = index_[wave][k];
        return slot < 0 ? nullptr : pool_ + std::size_t(slot) * Wavetables::kTableStride;
    }
    // [audio thread] find, filling the table at once on a miss (tests, and a caller that wants
    // every table in place).
    const float* require(int wave, int note) {
        if (const float* p = find(wave, note)) return p;
        const unsigned k = unsigned(note - kFirstNote);
        if (k >= unsigned(kNotes) || unsigned(wave) >= unsigned(Wavetables::kWaves)) return nullptr;
        return index_[wave][k] == kUnmixed ? nullptr : fill(wave, note);
    }
    // [audio thread, between blocks' reads] Fills up to most of the tables that look-ups missed,
    // oldest first; returns how many.
    int fillRequested(int most);
    // [audio thread, between blocks' reads] fillRequested for the tables noted before the engine
    // block that starts at frame blockStart: the first call of a block marks where the queue
    // stands, so that the block that plays a chord's new notes fills none of their tables.
    int fillNotedBefore(int most, int64_t blockStart);
    // [audio thread] Tables waiting to be filled.
    int requested() const { return int(queued_ - taken_); }

    // [any thread] Tables filled so far, and the pool's size.
    uint64_t fills() const { return fills_; }
    int slots() const { return slots_; }

    // Notes kFirstNote .. kPrefillEnd - 1 are filled ahead (three octaves from C3, where most
    // playing and its modulation sit; the pages of tables a patch never reads stay out of memory);
    // a patch played higher gets the others as they are read.
    static constexpr int kPrefillEnd = 84;
    // [any thread but the audio thread] Fills the tables of the waves in the bit set that are not
    // filled ahead yet, each into a slot of its own, and hands them to the audio thread; stops when
    // the setting side's share of the pool is used. Returns how many it filled.
    int prefill(uint64_t waves);
    // [audio thread, between blocks' reads] Takes the tables prefill handed over into the index
    // (no fill); returns how many.
    int adopt() { return handed_.load(std::memory_order_acquire) != adopted_ ? adoptHanded() : 0; }

private:
    static constexpr int16_t kUnmixed = -2;  // index_: the note reads one level
    static constexpr int16_t kAbsent = -1;   // index_: a mixed note not in the pool
    static constexpr int16_t kNoted = -3;    // index_: absent, and waiting in the queue

    const float* fill(int wave, int note);
    // Fills up to most of the noted tables queued before position end.
    int fillQueue(int most, unsigned end);
    void request(int wave, int note) {
        // A full queue drops the miss: the next look-up notes it again.
        if (queued_ - taken_ >= unsigned(kQueue)) return;
        queue_[queued_++ % kQueue] = {int16_t(wave), int16_t(note)};
        index_[wave][note - kFirstNote] = kNoted;
    }
    void use(int slot) {
        referenced_[slot] = 1;
        recent_[recentAt_++ & (kRecent - 1)] = int16_t(slot);
    }
    int victim();
    int adoptHanded();
    // A slot never used yet: from the bottom for the audio thread, from the top for prefill
    // (within its share); -1 when none is left.
    int takeFresh();
    int reserveFresh();
    void mix(int wave, int note, float* out) const;

    struct Key {
        int16_t wave = -1, note = -1;
    };
    struct Handed {
        int16_t wave, note, slot;
    };
    static constexpr int kHanded = 256;
    float* pool_ = nullptr;
    int slots_ = 0;
    int reservable_ = 0;   // the setting side's share of the pool
    // The slots never used: the audio thread takes them from the bottom (used, the high half) and
    // prefill from the top (top, the low half), one word so that neither takes the other's.
    std::atomic<uint32_t> fresh_{0};
    int hand_ = 0;         // the clock's
    unsigned recentAt_ = 0;
    uint64_t fills_ = 0;
    int16_t recent_[kRecent] = {-1, -1, -1, -1};
    int16_t index_[Wavetables::kWaves][kNotes];
    Key queue_[kQueue];
    unsigned queued_ = 0, taken_ = 0;
    unsigned before_ = 0;          // queued_ at the start of the block at blockOf_
    int64_t blockOf_ = -1;
    std::unique_ptr<Key[]> keys_;
    std::unique_ptr<uint8_t[]> referenced_;
    std::unique_ptr<uint8_t[]> inClock_;   // [audio thread] filled or adopted, so the clock may take it
    // prefill's hand-over: written by the setting side, then published by handed_.
    Handed handedTables_[kHanded];
    std::atomic<uint32_t> handed_{0};
    uint32_t adopted_ = 0;                 // [audio thread]
    Mutex prefillLock_;                  // the setting side's, never the audio thread's
    uint8_t prefilled_[Wavetables::kWaves][kNotes] = {};
};
