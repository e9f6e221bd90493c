#pragma once

#include "engine/fx/Component.h"

// One performance controller (mod wheel, breath, ...): turns values set at sample offsets into a
// smoothed per-sample output buffer. Small steps are followed slowly and large distances quickly;
// after half a second of rest a large move is taken at once.
class ControllerRow : public Component {
public:
    static constexpr float kNoValue = -2.0f;      // input marker: nothing new at this sample
    static constexpr float kBendCoefficient = 0.007f;

    // [main thread] Registers the input and output buffers.
    ControllerRow();
    ControllerRow(const ControllerRow&) = delete;
    ControllerRow& operator=(const ControllerRow&) = delete;
    // [main thread]
    void setContext(EngineContext* c) { context = c; }
    // [preparing thread] Input buffer of n floats filled with kNoValue, output filled with the
    // current value (allocates).
    void setBlockSize(int n);
    // [audio thread, between blocks] Value (quantised to 0.0001) from sample offset on.
    void set(int offset, float value);
    // [main thread] Puts the row at value at once, with no move.
    void reset(float value);
    // [audio thread] Smooths n samples at rate Hz; fixed selects the pitch-bend smoothing.
    void render(int n, float rate, bool fixed);

    float* output() const { return outputBuffer; }
    float lastValue() const { return last; }
    float currentValue() const { return static_cast<float>(current); }
    float targetValue() const { return target; }
    int countdown() const { return renderCountdown; }

    // Adaptive coefficient by |target - current| (0..1), read at distance x 7.
    static float adaptiveCoefficient(float distance);

private:
    float* inputBuffer = nullptr;
    float* outputBuffer = nullptr;
    int allocatedSize = 0;         // floats of the two buffers
    int renderCountdown = 0;       // blocks still to render; 0 = output constant
    float target = 0.0f;
    // Double precision: at the smallest coefficient a float would stop moving about 0.0015 short
    // of the target and never settle.
    double current = 0.0;
    int renderedFrames = 0;        // frames of the last rendered block
    float coefficient = 1.0f;
    int jump = 1;                  // take the next value at once
    int samplesSinceChange = 1;
    float pending = 0.0f;          // value set while no input buffer exists
    bool hasPending = false;
    float last = 0.0f;             // last value set
};
