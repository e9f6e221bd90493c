#pragma once

class EngineContext;

// One-pole smoother that turns a parameter value into a per-sample block buffer. Owned by value
// by the module or component whose parameter it smooths.
class ParameterSmoother {
public:
    ParameterSmoother();

    // [preparing thread] Allocates the "prm" buffer for blockSize frames (allocates).
    void init(int blockSize, EngineContext* context);
    // [audio thread, between blocks] A jump of 0.5 or more glides ten times faster; while the
    // engine's owner hands values over at rest (EngineContext::takeAtOnce), none glides.
    void setTarget(float value);
    // [audio thread] Renders n samples at the given rate into the buffer.
    void process(int n, float rate);
    // [any] Sets target and current at once (no glide); the next block is filled with it.
    void jumpTo(float value);

    float target() const { return targetValue; }
    float current() const { return currentValue; }
    float* buffer() const { return buf; }
    int state() const { return stateCode; }
    // The buffer holds one value over the block (settled and filled).
    bool settled() const { return stateCode == 0; }
    float speed() const { return speedHz; }

private:
    void recompute();

    float sampleRate = 44100.0f;
    float speedHz = 24.0f;
    int stateCode = 1;          // 0 settled, 1 moving, 2 settled but buffer to refill
    float targetValue = 0.0f;
    float currentValue = 0.0f;
    float k = 0.0f;
    float oneMinusK = 1.0f;
    float* buf = nullptr;
    int blockSize = 0;
    const bool* atOnce = nullptr;   // the engine's takeAtOnce: while it holds, a target is taken at once
};
