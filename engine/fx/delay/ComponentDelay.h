#pragma once
// The delay's DSP state: two 12 s lines, the LFO that pulls the two times apart, and the tone
// band filter inside the feedback path.
#include <cstdint>

#include "engine/fx/Component.h"

class ComponentDelay {
public:
    static constexpr float kLineSeconds = 12.0f;
    static constexpr float kMaxDelaySeconds = 10.0f;

    // [main thread] Registers the block buffers and the two lines.
    ComponentDelay();
    ComponentDelay(const ComponentDelay&) = delete;
    ComponentDelay& operator=(const ComponentDelay&) = delete;

    struct Settings {
        int pingPong;       // 0 / 1
        int sync;           // 0 / 1
        int noteLeft;       // 0-20, used with sync on
        int noteRight;
        float tempo;        // beats per minute
    };
    // Per-sample parameter blocks (0..1).
    struct Blocks {
        const float* timeLeft;
        const float* timeRight;
        const float* feedback;
        const float* rate;
        const float* modulate;
        const float* wide;
        const float* color;
        const float* wet;
    };

    // [audio thread] Processes n frames of the pair in place at rate fs (Hz).
    void process(int n, float fs, const Settings& s, float* left, float* right, const Blocks& b);
    // [audio thread, panic] Silences both lines and the tone filter; the phase stays.
    void clearTail() {
        // Only what the lines were written with since the last clear (see Component).
        component.clearWrittenPart(0, writeLeft, wrapLeft);
        component.clearWrittenPart(1, writeRight, wrapRight);
        component.finishWrittenClear();
        lowpassState[0] = lowpassState[1] = highpassState[0] = highpassState[1] = 0.0f;
    }

    // Delay in seconds of one side before clamping; lfoOffset in seconds pulls the left side
    // longer and the right side shorter.
    static float sideSeconds(const Settings& s, bool leftSide, float freeTime, float lfoOffset);

    Component component;
    float* delayedLeft = nullptr;
    float* delayedRight = nullptr;
    float* spare = nullptr;
    float* lineLeft = nullptr;
    float* lineRight = nullptr;
    int32_t writeLeft = 0, writeRight = 0;
    int32_t wrapLeft = 0, wrapRight = 0;
    // The lines as made are zero pages, and until the write position first wraps, everything from
    // it to the wrap has never been written: freshFrom is that write position (the same on both
    // sides), -1 once the lines wrapped (or were made with the writes elsewhere). A read wholly in
    // that stretch is zero without reading the line, so a delay's first seconds read no memory
    // they never wrote (each page there would be a page fault on the audio thread).
    int32_t freshFrom = -1;
    const float* freshLines = nullptr;   // the lines freshFrom was recorded for
    float phase = 0.0f;
    float lowpassCoefficient = 1.0f, highpassCoefficient = 0.0f;
    float lowpassState[2] = {}, highpassState[2] = {};
};
