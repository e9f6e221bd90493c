#pragma once
// Hands a scale's pitch table from the main or GUI thread to the audio thread without a lock or an
// allocation on the audio thread. One slot of fixed size, made at construction: the writer fills
// it and marks it ready; the audio thread copies it into the engine and frees the slot. A writer
// that finds an unread table overwrites it (only the newest scale matters); it waits only while
// the audio thread is copying, which takes microseconds.
#include <atomic>
#include <memory>

class ScaleHandoff {
public:
    // Pitches per period of the largest scale the slot holds (its table holds one more value).
    explicit ScaleHandoff(int maxEntries);

    // [main or GUI thread, one at a time] Copies table (count + 1 values, semitones, the last the
    // period) into the slot. False, and nothing published, when count is outside 0..maxEntries.
    bool publish(const float* table, int count);

    // [audio thread] The newest published table, or null when none waits; count receives its
    // number of entries. A non-null result must be followed by endRead once it is copied.
    const float* beginRead(int& count);
    // [audio thread] Frees the slot taken by beginRead.
    void endRead();

private:
    enum State : int { kFree = 0, kWriting = 1, kReady = 2, kReading = 3 };

    const int maxEntries_;
    std::unique_ptr<float[]> table_;
    int count_ = 0;
    std::atomic<int> state_{kFree};
};
