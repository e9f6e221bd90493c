#pragma once
// How long a render runs. Given a length (--seconds), exactly that. Otherwise until the sound has
// died away after the last MIDI event: the output must stay below kSilence for kSilenceHoldSeconds
// after it, so that release and effect tails end in silence instead of being cut off. Two limits
// keep a stray event or a note that never ends from producing an endless file; reaching one is
// reported by limitNote().
#include <cstdint>
#include <string>

class RenderLength {
public:
    static constexpr double kLimitSeconds = 600.0;        // the whole render
    static constexpr double kTailLimitSeconds = 120.0;    // after the last event
    static constexpr double kSilenceHoldSeconds = 0.5;
    static constexpr float kSilence = 1e-5f;              // -100 dBFS

    // fixedSeconds >= 0: that length; otherwise until silence after lastEventSeconds.
    RenderLength(double fixedSeconds, double lastEventSeconds, double rateHz);

    // The frames of the next block: up to maxFrames, 0 once the render is complete.
    int nextBlock(int maxFrames) const;
    // Takes the block just rendered (the frames nextBlock allowed).
    void rendered(const float* left, const float* right, int frames);

    int64_t frames() const { return frames_; }
    // The length the render is expected to reach, in seconds, for progress: the fixed length, or the
    // last event's time while the music plays; 0 once only the tail is awaited.
    double expectedSeconds() const;
    // Why the render ended at a limit instead of in silence; empty when it did not (or has not yet).
    std::string limitNote() const;

private:
    double rate_;
    bool fixed_;
    double lastEventSeconds_;
    int64_t lastEventFrame_, endFrame_, holdFrames_;
    int64_t frames_ = 0, silentRun_ = 0;
};
