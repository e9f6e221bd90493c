#pragma once
// The engine's millisecond wall clock: the note clock (time since the previous note-on, which
// decides whether unison sub-voices share their start phase), the envelopes' restart window and
// the LFOs' fresh phase after silence all read it. It counts from the engine's construction, so
// two engines fed the same events render the same; tests and offline renders hold it at a
// stamped time so that the output does not depend on how fast the host calls.
#include <chrono>

class EngineClock {
public:
    // [main thread] Starts counting now.
    EngineClock();

    // [any thread] Seconds since the clock started, in whole milliseconds; the stamped time
    // while the clock is held.
    float seconds() const;
    // [main thread, between blocks] Holds the clock at `seconds` until the next stamp or run().
    void stamp(float seconds);
    // [main thread, between blocks] Lets a held clock run on in real time from its reading.
    void run();
    bool held() const { return isHeld; }

private:
    std::chrono::steady_clock::time_point origin;
    bool isHeld = false;
    float heldSeconds = 0.0f;
};
