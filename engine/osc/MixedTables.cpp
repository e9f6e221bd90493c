#include "engine/osc/MixedTables.h"

#include "platform/os/MutexGuard.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace {

std::size_t poolBytes(int slots) { return std::size_t(slots) * Wavetables::kTableStride * sizeof(float); }

}  // namespace

MixedTables::MixedTables(int slots) : slots_(std::max(slots, kMinSlots)) {
    // Pages of their own, left unwritten: they become resident as slots are first filled (the
    // heap could hand over pages that are resident already, or keep them after the engine goes).
    void* pages = mmap(nullptr, poolBytes(slots_), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Out of memory is reported as any allocation of the engine's reports it.
    if (pages == MAP_FAILED) throw std::bad_alloc();
    pool_ = static_cast<float*>(pages);
    keys_ = std::make_unique<Key[]>(std::size_t(slots_));
    referenced_ = std::make_unique<uint8_t[]>(std::size_t(slots_));
    inClock_ = std::make_unique<uint8_t[]>(std::size_t(slots_));
    // Half of the pool at most, and never more than the hand-over holds: the setting side's slots
    // are never given back, so its posts over the engine's life stay within the queue.
    reservable_ = std::min({slots_ / 2, slots_ - kMinSlots, kHanded});
    fresh_.store(uint32_t(slots_), std::memory_order_relaxed);
    for (int k = 0; k < kNotes; ++k) {
        const float w = Wavetables::bandLimit(kFirstNote + k).weightB;
        const int16_t entry = w > 0.0f && w < 1.0f ? kAbsent : kUnmixed;
        for (auto& wave : index_) wave[k] = entry;
    }
}

MixedTables::~MixedTables() { munmap(pool_, poolBytes(slots_)); }

int MixedTables::takeFresh() {
    uint32_t f = fresh_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t used = f >> 16, top = f & 0xFFFF;
        if (used >= top) return -1;
        if (fresh_.compare_exchange_weak(f, f + 0x10000, std::memory_order_acq_rel, std::memory_order_acquire))
            return int(used);
    }
}

int MixedTables::reserveFresh() {
    uint32_t f = fresh_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t used = f >> 16, top = f & 0xFFFF;
        if (used >= top || slots_ - int(top) >= reservable_) return -1;
        if (fresh_.compare_exchange_weak(f, f - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return int(top) - 1;
    }
}

int MixedTables::victim() {
    if (const int s = takeFresh(); s >= 0) return s;
    // The clock: a slot used since the hand last passed gets another round; one that was not is
    // taken. The recent look-ups' slots are passed over, and the slots prefill holds but has not
    // handed over yet. The audio thread's own slots are at least kMinSlots, all in the clock once
    // no fresh one is left, so a second round always finds one.
    for (;;) {
        const int s = hand_;
        hand_ = hand_ + 1 < slots_ ? hand_ + 1 : 0;
        if (!inClock_[s] || std::find(recent_, recent_ + kRecent, s) != recent_ + kRecent) continue;
        if (referenced_[s]) {
            referenced_[s] = 0;
            continue;
        }
        const Key old = keys_[s];
        if (old.wave >= 0) index_[old.wave][old.note - kFirstNote] = kAbsent;
        return s;
    }
}

int MixedTables::prefill(uint64_t waves) {
    MutexGuard guard(&prefillLock_);
    int n = 0;
    for (int wave = 0; wave < Wavetables::kWaves; ++wave) {
        if (!(waves >> wave & 1)) continue;
        for (int note = kFirstNote; note < kPrefillEnd; ++note) {
            const float w = Wavetables::bandLimit(note).weightB;
            uint8_t& done = prefilled_[wave][note - kFirstNote];
            if (done || !(w > 0.0f && w < 1.0f)) continue;
            const int s = reserveFresh();
            if (s < 0) return n;
            mix(wave, note, pool_ + std::size_t(s) * Wavetables::kTableStride);
            const uint32_t at = handed_.load(std::memory_order_relaxed);
            handedTables_[at % kHanded] = {int16_t(wave), int16_t(note), int16_t(s)};
            handed_.store(at + 1, std::memory_order_release);
            done = 1;
            ++n;
        }
    }
    return n;
}

int MixedTables::adoptHanded() {
    const uint32_t end = handed_.load(std::memory_order_acquire);
    int n = 0;
    for (; adopted_ != end; ++adopted_, ++n) {
        const Handed h = handedTables_[adopted_ % kHanded];
        int16_t& entry = index_[h.wave][h.note - kFirstNote];
        inClock_[h.slot] = 1;
        referenced_[h.slot] = 1;
        // Filled by the audio thread meanwhile: the slot joins the clock empty, to be taken first.
        if (entry >= 0) {
            keys_[h.slot] = {};
            referenced_[h.slot] = 0;
            continue;
        }
        // A noted entry leaves the queue as filled (fillQueue passes over it).
        keys_[h.slot] = {h.wave, h.note};
        entry = h.slot;
    }
    // The lane readers look their tables up again after a change of the count.
    fills_ += uint64_t(n);
    return n;
}

int MixedTables::fillRequested(int most) { return fillQueue(most, queued_); }

int MixedTables::fillNotedBefore(int most, int64_t blockStart) {
    if (blockStart != blockOf_) blockOf_ = blockStart, before_ = queued_;
    return fillQueue(most, before_);
}

int MixedTables::fillQueue(int most, unsigned end) {
    int n = 0;
    // Unsigned differences: the counters may wrap.
    while (n < most && taken_ != queued_ && end - taken_ - 1 < queued_ - taken_) {
        const Key k = queue_[taken_++ % kQueue];
        if (index_[k.wave][k.note - kFirstNote] != kNoted) continue;  // filled meanwhile
        fill(k.wave, k.note);
        ++n;
    }
    return n;
}

void MixedTables::mix(int wave, int note, float* out) const {
    const Wavetables::BandLimit& bl = Wavetables::bandLimit(note);
    const float* a = Wavetables::get().waveLevel(wave, bl.levelA);
    const float* b = Wavetables::get().waveLevel(wave, bl.levelB);
    const float wb = bl.weightB, wa = 1.0f - wb;
    // As the two-level read mixes its reads (this file is built without fused products, so the
    // values are the same whichever instruction set reads them, and whichever thread fills them).
    for (int j = 0; j <= Wavetables::kPoints; ++j) out[j] = a[j] * wa + b[j] * wb;
    std::fill(out + Wavetables::kPoints + 1, out + Wavetables::kTableStride, 0.0f);
}

const float* MixedTables::fill(int wave, int note) {
    const int s = victim();
    float* out = pool_ + std::size_t(s) * Wavetables::kTableStride;
    mix(wave, note, out);
    keys_[s] = {int16_t(wave), int16_t(note)};
    index_[wave][note - kFirstNote] = int16_t(s);
    inClock_[s] = 1;
    ++fills_;
    use(s);
    return out;
}
