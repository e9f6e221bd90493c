#pragma once
// The engine's millisecond clock: the note clock (time since the previous note-on, which decides
// whether unison sub-voices share their start phase), the envelopes' restart window and the
// LFOs' fresh phase after silence all read it. It is the audio's own time: it counts the frames
// the engine has rendered (frames / rate x 1000), so an offline render, however fast or slow
// and however the host cuts its blocks, gives the same bytes, and in real-time playback it runs
// with the wall clock.
#include <cstdint>

class EngineClock {
public:
    // [preparing thread] Frames count at rate (Hz) from now on; the time reached at the old rate
    // carries on. Until a rate above 0 is set, rendered frames count nothing.
    void setRate(float rate);
    // [audio thread, after a block] The block's frames have been rendered.
    void advance(int frames);
    // [audio thread] Whole milliseconds at frame offset within the block about to be rendered.
    int64_t milliseconds(int offset = 0) const;
    // [audio thread] The same time in seconds (whole milliseconds x 0.001, as float).
    float seconds(int offset = 0) const { return static_cast<float>(milliseconds(offset)) * 0.001f; }
    // [main thread, between blocks] Sets the time to seconds; it counts on from there.
    void stamp(float seconds);

private:
    int64_t originMicroseconds = 0;  // the time when frames started counting at rate
    int64_t frames = 0;              // rendered at rate since the origin
    float rate = 0.0f;               // Hz; 0 until the engine is first prepared
    // The last time asked for: a note start asks it for the same frame once per voice and
    // sub-voice, and the division it takes is the dearest part of the answer.
    mutable int64_t memoFrame = -1;
    mutable int64_t memoMilliseconds = 0;
};
