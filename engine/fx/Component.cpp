#include "engine/fx/Component.h"

#include "engine/EngineContext.h"

void Component::init() {
    for (int i = 0; i < kMaxEntries; ++i) {
        blockBuffers_[i] = nullptr;
        secondBlockBuffers_[i] = nullptr;
        delayLines_[i] = DelayLine{};
        filledBuffers_[i] = FilledBuffer{};
    }
    blockBufferCount_ = secondBlockBufferCount_ = delayLineCount_ = filledBufferCount_ = 0;
    bufferMultiplier = 1;
    blockSize = 0;
    frameCount = 0;
    sampleRate = 0.0f;
}

bool Component::registerBlockBuffer(float** member) {
    if (blockBufferCount_ >= kMaxEntries) return false;
    *member = nullptr;
    blockBuffers_[blockBufferCount_++] = member;
    return true;
}

bool Component::registerSecondBlockBuffer(float** member) {
    if (secondBlockBufferCount_ >= kMaxEntries) return false;
    *member = nullptr;
    secondBlockBuffers_[secondBlockBufferCount_++] = member;
    return true;
}

bool Component::registerDelayLine(float** member, float seconds) {
    if (delayLineCount_ >= kMaxEntries) return false;
    *member = nullptr;
    delayLines_[delayLineCount_++] = DelayLine{0, seconds, member};
    return true;
}

bool Component::registerFilledBuffer(float** member, float fillValue) {
    if (filledBufferCount_ >= kMaxEntries) return false;
    *member = nullptr;
    filledBuffers_[filledBufferCount_++] = FilledBuffer{member, fillValue, 0};
    return true;
}

void Component::setBlockSize(int n) {
    blockSize = n;
    if (!context) return;
    const int floats = n * bufferMultiplier;
    for (int i = 0; i < blockBufferCount_; ++i) *blockBuffers_[i] = context->allocateBuffer(floats, "");
    for (int i = 0; i < secondBlockBufferCount_; ++i) *secondBlockBuffers_[i] = context->allocateBuffer(floats, "");
    for (int i = 0; i < filledBufferCount_; ++i) {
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
    for (int i = 0; i < delayLineCount_; ++i) {
        DelayLine& d = delayLines_[i];
        d.length = int32_t(rate * d.seconds);
        *d.member = context->allocateBuffer(d.length, "");
    }
}

void Component::clearDelayLines() {
    for (int i = 0; i < delayLineCount_; ++i) {
        float* b = *delayLines_[i].member;
        if (!b) continue;
        for (int j = 0; j < delayLines_[i].length; ++j) b[j] = 0.0f;
    }
}
