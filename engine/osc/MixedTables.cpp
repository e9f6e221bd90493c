#include "engine/osc/MixedTables.h"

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
    for (int k = 0; k < kNotes; ++k) {
        const float w = Wavetables::bandLimit(kFirstNote + k).weightB;
        const int16_t entry = w > 0.0f && w < 1.0f ? kAbsent : kUnmixed;
        for (auto& wave : index_) wave[k] = entry;
    }
}

MixedTables::~MixedTables() { munmap(pool_, poolBytes(slots_)); }

int MixedTables::victim() {
    if (used_ < slots_) return used_++;
    // The clock: a slot used since the hand last passed gets another round; one that was not is
    // taken. The recent look-ups' slots are passed over (there are more slots than those, so a
    // second round always finds one).
    for (;;) {
        const int s = hand_;
        hand_ = hand_ + 1 < slots_ ? hand_ + 1 : 0;
        if (std::find(recent_, recent_ + kRecent, s) != recent_ + kRecent) continue;
        if (referenced_[s]) {
            referenced_[s] = 0;
            continue;
        }
        const Key old = keys_[s];
        index_[old.wave][old.note - kFirstNote] = kAbsent;
        return s;
    }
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

const float* MixedTables::fill(int wave, int note) {
    const int s = victim();
    const Wavetables::BandLimit& bl = Wavetables::bandLimit(note);
    const float* a = Wavetables::get().waveLevel(wave, bl.levelA);
    const float* b = Wavetables::get().waveLevel(wave, bl.levelB);
    const float wb = bl.weightB, wa = 1.0f - wb;
    // As the two-level read mixes its reads (this file is built without fused products, so the
    // values are the same whichever instruction set reads them).
    float* out = pool_ + std::size_t(s) * Wavetables::kTableStride;
    for (int j = 0; j <= Wavetables::kPoints; ++j) out[j] = a[j] * wa + b[j] * wb;
    std::fill(out + Wavetables::kPoints + 1, out + Wavetables::kTableStride, 0.0f);
    keys_[s] = {int16_t(wave), int16_t(note)};
    index_[wave][note - kFirstNote] = int16_t(s);
    ++fills_;
    use(s);
    return out;
}
