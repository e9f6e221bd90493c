#include "engine/fx/Component.h"

#include "engine/EngineContext.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

void Component::init() {
    blockBuffers_.clear();
    secondBlockBuffers_.clear();
    delayLines_.clear();
    filledBuffers_.clear();
    bufferMultiplier = 1;
    blockSize = 0;
    frameCount = 0;
    sampleRate = 0.0f;
}

bool Component::registerBlockBuffer(float** member) {
    if (int(blockBuffers_.size()) >= kMaxEntries) return false;
    *member = nullptr;
    blockBuffers_.push_back(member);
    return true;
}

bool Component::registerSecondBlockBuffer(float** member) {
    if (int(secondBlockBuffers_.size()) >= kMaxEntries) return false;
    *member = nullptr;
    secondBlockBuffers_.push_back(member);
    return true;
}

bool Component::registerDelayLine(float** member, float seconds, bool resident) {
    if (int(delayLines_.size()) >= kMaxEntries) return false;
    *member = nullptr;
    delayLines_.push_back(DelayLine{0, seconds, member, resident});
    return true;
}

bool Component::registerFilledBuffer(float** member, float fillValue) {
    if (int(filledBuffers_.size()) >= kMaxEntries) return false;
    *member = nullptr;
    filledBuffers_.push_back(FilledBuffer{member, fillValue, 0});
    return true;
}

void Component::setBlockSize(int n) {
    blockSize = n;
    if (!context) return;
    const int floats = n * bufferMultiplier;
    for (int i = 0; i < int(blockBuffers_.size()); ++i) *blockBuffers_[i] = context->allocateBuffer(floats, "");
    for (int i = 0; i < int(secondBlockBuffers_.size()); ++i) *secondBlockBuffers_[i] = context->allocateBuffer(floats, "");
    for (int i = 0; i < int(filledBuffers_.size()); ++i) {
        FilledBuffer& f = filledBuffers_[i];
        float* b = context->allocateBuffer(floats, "");
        for (int j = 0; j < floats; ++j) b[j] = f.fillValue;
        f.length = floats;
        *f.member = b;
    }
}

namespace {
// A pool buffer may be used up to 4 floats past its length, as an arena buffer may; each starts
// on a cache line of its own.
int64_t poolStride(int floats) { return (int64_t(floats) + 4 + 15) & ~int64_t(15); }
}  // namespace

int64_t Component::blockPoolFloats(int n) const {
    return poolStride(n * bufferMultiplier) * (int(blockBuffers_.size()) + int(secondBlockBuffers_.size()));
}

void Component::setBlockSizeIn(int n, float* pool) {
    blockSize = n;
    if (!context || !pool) return;
    const int floats = n * bufferMultiplier;
    const int64_t stride = poolStride(floats);
    float* next = pool;
    for (int i = 0; i < int(blockBuffers_.size()); ++i, next += stride) *blockBuffers_[i] = next;
    for (int i = 0; i < int(secondBlockBuffers_.size()); ++i, next += stride) *secondBlockBuffers_[i] = next;
    for (int i = 0; i < int(filledBuffers_.size()); ++i) {
        FilledBuffer& f = filledBuffers_[i];
        float* b = context->allocateBuffer(floats, "");
        for (int j = 0; j < floats; ++j) b[j] = f.fillValue;
        f.length = floats;
        *f.member = b;
    }
}

void Component::setSampleRate(float rate) {
    sampleRate = rate;
    if (!context) return;
    // The new lines are all zero.
    writtenFrames = 0;
    for (int i = 0; i < int(delayLines_.size()); ++i) {
        DelayLine& d = delayLines_[i];
        d.length = lineLength(i, rate);
        *d.member = context->allocateLine(d.length, "");
        touchLine(i, d.resident ? d.length : kResidentHead);
        d.ownTo = d.resident ? d.length : std::min(kResidentHead, d.length);
    }
}

int32_t Component::lineLength(int i, float rate) const { return int32_t(rate * delayLines_[i].seconds); }

void Component::touchLine(int i, int32_t count) {
    if (i < 0 || i >= int(delayLines_.size())) return;
    const DelayLine& d = delayLines_[i];
    float* b = *d.member;
    if (!b) return;
    // Zeros over zeros: what changes is only that the pages become the line's own. Written here
    // rather than prefaulted by the system (madvise MADV_POPULATE_WRITE): where the hypervisor
    // shadows the page tables, a page the kernel populated still cost the first block that touched
    // it (a first chord at 48 kHz/128 took twice as long as with the pages written here).
    std::fill(b, b + std::clamp(count, int32_t(0), d.length), 0.0f);
}

void Component::populateAhead(int i, int32_t to) {
    if (i < 0 || i >= int(delayLines_.size())) return;
    DelayLine& d = delayLines_[i];
    constexpr int32_t kPageFloats = 1024;
    if (to + kPageFloats <= d.ownTo || d.ownTo >= d.length || *d.member == nullptr) return;
    const int32_t end = std::min(std::max(to, d.ownTo) + kAheadPages * kPageFloats, d.length);
#ifdef MADV_POPULATE_WRITE
    // From the page the last call stopped in (it ended on that page's start), up to the page
    // `end` falls in; never a page that starts before the line.
    const uintptr_t page = 4096;
    const auto start = reinterpret_cast<uintptr_t>(*d.member);
    const auto from = std::max((start + uintptr_t(d.ownTo) * 4) & ~(page - 1), (start + page - 1) & ~(page - 1));
    const auto upTo = (start + uintptr_t(end) * 4) & ~(page - 1);
    if (upTo > from) madvise(reinterpret_cast<void*>(from), upTo - from, MADV_POPULATE_WRITE);
#endif
    d.ownTo = end;
}

void Component::clearDelayLines() {
    for (int i = 0; i < int(delayLines_.size()); ++i) {
        float* b = *delayLines_[i].member;
        if (!b) continue;
        for (int j = 0; j < delayLines_[i].length; ++j) b[j] = 0.0f;
    }
}

void Component::clearWrittenPart(int i, int32_t writePosition, int32_t wrap) {
    if (i < 0 || i >= int(delayLines_.size())) return;
    float* b = *delayLines_[i].member;
    const int32_t length = delayLines_[i].length;
    // Nothing written since the lines were last cleared or made.
    if (!b || length <= 0 || writtenFrames == 0) return;
    if (wrap <= 0 || wrap > length || writePosition < 0 || writePosition >= wrap || writtenFrames >= wrap) {
        // The whole stretch the line runs over (the whole line when that is unclear).
        const int32_t end = wrap > 0 && wrap <= length ? wrap : length;
        std::fill(b, b + end, 0.0f);
        return;
    }
    // The writtenFrames samples before writePosition, wrapping below 0 to the end of the stretch.
    const int32_t first = writePosition - writtenFrames;
    if (first >= 0) {
        std::fill(b + first, b + writePosition, 0.0f);
    } else {
        std::fill(b, b + writePosition, 0.0f);
        std::fill(b + wrap + first, b + wrap, 0.0f);
    }
}
