/*
 * Decides, block by block, when a render ends. The caller alternates nextBlock() and rendered()
 * until the first returns 0; both work from one frame count and one run of silent frames, so a
 * block not reported back would be offered again.
 */
#include "host/RenderLength.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

RenderLength::RenderLength(double fixedSeconds, double lastEventSeconds, double rateHz)
    : rate_(rateHz), fixed_(fixedSeconds >= 0.0), lastEventSeconds_(std::max(0.0, lastEventSeconds)) {
    auto toFrames = [rateHz](double seconds) { return int64_t(std::llround(seconds * rateHz)); };
    lastEventFrame_ = toFrames(lastEventSeconds_);
    holdFrames_ = toFrames(kSilenceHoldSeconds);
    // With the last event at 500 s the tail would reach 620 s, so the 600 s limit wins.
    endFrame_ = fixed_ ? toFrames(fixedSeconds)
                       : std::min(toFrames(kLimitSeconds), toFrames(lastEventSeconds_ + kTailLimitSeconds));
}

int RenderLength::nextBlock(int maxFrames) const {
    if (frames_ >= endFrame_) return 0;
    // Silence is judged only between blocks, so the tail can outlast the hold by part of a block:
    // at 48000 Hz the hold is 24000 frames, and 1024-frame blocks silent throughout stop after
    // 24576.
    if (!fixed_ && frames_ >= lastEventFrame_ && silentRun_ >= holdFrames_) return 0;
    return int(std::min<int64_t>(maxFrames, endFrame_ - frames_));
}

void RenderLength::rendered(const float* left, const float* right, int frames) {
    // Only what follows the last event counts: a note it starts may begin quietly.
    for (int i = 0; i < frames; ++i) {
        if (frames_ + i < lastEventFrame_) continue;
        // One sample above the threshold in either channel restarts the hold.
        if (std::fabs(left[i]) > kSilence || std::fabs(right[i]) > kSilence) silentRun_ = 0;
        else ++silentRun_;
    }
    frames_ += frames;
}

double RenderLength::expectedSeconds() const {
    if (fixed_) return double(endFrame_) / rate_;
    return frames_ < lastEventFrame_ ? std::min(lastEventSeconds_, kLimitSeconds) : 0.0;
}

std::string RenderLength::limitNote() const {
    // Silence completed exactly at the limit counts as a normal end.
    if (fixed_ || frames_ < endFrame_ || (frames_ >= lastEventFrame_ && silentRun_ >= holdFrames_)) return {};
    char text[256];
    if (lastEventSeconds_ + kTailLimitSeconds > kLimitSeconds)
        std::snprintf(text, sizeof text,
                      "the last MIDI event is at %.1f s; the render stops at the limit of %.0f s (--seconds sets the length)",
                      lastEventSeconds_, kLimitSeconds);
    else
        std::snprintf(text, sizeof text,
                      "still sounding %.0f s after the last MIDI event (at %.1f s); the render stops there (--seconds sets the length)",
                      kTailLimitSeconds, lastEventSeconds_);
    return text;
}
