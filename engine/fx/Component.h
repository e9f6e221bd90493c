#pragma once
// Base of every DSP component that owns block buffers, delay lines or pre-filled buffers in
// the engine's arena. A derived component registers the addresses of its float-pointer members
// in its constructor; the sizing calls below then (re)allocate all of them from the arena, so
// the buffers follow every block-size and sample-rate change without being freed one by one.
#include <cstdint>
#include <vector>

class EngineContext;

class Component {
public:
    static constexpr int kMaxEntries = 64;
    // Two pages of floats: the writes of the first blocks after a line is made, for any host block.
    static constexpr int32_t kResidentHead = 2048;

    Component() { init(); }
    virtual ~Component() = default;

    // [main thread] Empties every table; multiplier 1; block size, frame count and rate 0.
    void init();

    // [main thread, in the derived constructor] Registration; each member starts null. Returns
    // false (and registers nothing) once a table holds kMaxEntries entries.
    bool registerBlockBuffer(float** member);
    bool registerSecondBlockBuffer(float** member);
    // A line is left as zero pages past its first kResidentHead floats (see setSampleRate) unless
    // resident is set: then it is made resident whole when it is made.
    bool registerDelayLine(float** member, float seconds, bool resident = false);
    bool registerFilledBuffer(float** member, float fillValue);

    // [preparing thread] Every block buffer gets a new zeroed buffer of n x multiplier floats,
    // every filled buffer a new one filled with its value (allocates from the arena).
    void setBlockSize(int n);
    // Floats a pool must hold for setBlockSizeIn(n, pool).
    int64_t blockPoolFloats(int n) const;
    // [preparing thread] As setBlockSize, but the block buffers are laid out one after another in
    // pool (blockPoolFloats(n) zeroed floats, 16-byte aligned) rather than taken from the arena,
    // so that components that never run in the same block can share one pool. Filled buffers
    // still come from the arena.
    void setBlockSizeIn(int n, float* pool);
    // [preparing thread] Every delay line gets lineLength zeroed floats (allocates). The
    // stretch its first blocks write (kResidentHead floats from its start; a resident line whole)
    // is written here, so that the audio thread meets resident pages there: a first chord's block
    // would otherwise take a page fault for every line of every effect.
    void setSampleRate(float rate);
    // [preparing thread, right after setSampleRate, the lines still all zero] Makes the first count
    // floats of line i resident: a line that is read where it has not been written yet (behind
    // its write position, from its wrap down) reads resident zeros there instead of faulting.
    void touchLine(int i, int32_t count);
    // [audio thread] Zeroes every delay line (the effects' tail reset).
    void clearDelayLines();
    // [audio thread, before a block's writes] A line that is left as zero pages and written
    // forward (the delay's, over its first lap) takes a page fault for each page its writes reach,
    // one per 1024 samples. When the writes up to float `to` come within a page of the stretch
    // made the line's own so far, the next kAheadPages pages are made its own in one call to the
    // system: on this kind of virtual machine a fault costs 10-25 us, the same pages in one call
    // 1-2 us each and their first write about 5 more. The contents stay as they are (zeros). A
    // system without the call leaves the pages to their faults.
    void populateAhead(int i, int32_t to);
    static constexpr int32_t kAheadPages = 16;

    // A component whose lines are long but written one sample per frame, each sequentially at its
    // own write position within [0, wrap), clears only what they may hold: the frames written
    // since the last clear, behind each write position. Memory a line has never reached stays
    // untouched, and a clear soon after the last one costs little.
    // [audio thread] After the lines were written for n frames.
    void countWrittenFrames(int n) { writtenFrames = writtenFrames + n < kWrittenCap ? writtenFrames + n : kWrittenCap; }
    // [audio thread, tail reset] Zeroes what line i may hold given its write position and wrap
    // (samples); then, for the whole component, finishWrittenClear.
    void clearWrittenPart(int i, int32_t writePosition, int32_t wrap);
    void finishWrittenClear() { writtenFrames = 0; }

    EngineContext* context = nullptr;
    int32_t frameCount = 0;        // frames of the block being processed
    int32_t blockSize = 0;         // frames per block
    float sampleRate = 0.0f;       // Hz
    int32_t bufferMultiplier = 1;  // block buffers hold blockSize x multiplier floats

    struct DelayLine {
        int32_t length = 0;        // floats
        float seconds = 0.0f;
        float** member = nullptr;
        bool resident = false;     // made resident whole by setSampleRate
        int32_t ownTo = 0;         // floats from the start that are resident (see populateAhead)
    };
    struct FilledBuffer {
        float** member = nullptr;
        float fillValue = 0.0f;
        int32_t length = 0;        // floats
    };

    int blockBufferCount() const { return int(blockBuffers_.size()); }
    int delayLineCount() const { return int(delayLines_.size()); }
    const DelayLine& delayLine(int i) const { return delayLines_[i]; }
    const FilledBuffer& filledBuffer(int i) const { return filledBuffers_[i]; }

protected:
    // Floats line i gets at rate: its seconds' worth, unless the component knows that its reads
    // and writes never reach past a shorter stretch.
    virtual int32_t lineLength(int i, float rate) const;

private:
    static constexpr int32_t kWrittenCap = 1 << 30;
    int32_t writtenFrames = 0;   // frames the lines were written for since their last clear

    // Sized by what is registered: an oscillator voice holds eight components, and tables of
    // kMaxEntries each would make every voice ten pages to write.
    std::vector<float**> blockBuffers_;
    std::vector<float**> secondBlockBuffers_;
    std::vector<DelayLine> delayLines_;
    std::vector<FilledBuffer> filledBuffers_;
};
