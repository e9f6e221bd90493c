#pragma once

#include <cstdint>

// The shape of one step of a step modulator: a level moving from start to end, as a smooth curve
// through a control point or as a pulse, run `repeat` times within the step, kept as a 64-point
// table that the signal reads.
struct StepShape {
    static constexpr int kPoints = 64;

    float start = 0.0f;      // 0..1
    float curveX = 0.5f;     // 0..1; the pulse width of a pulse
    float curveY = 0.5f;     // 0..1
    float end = 1.0f;        // 0..1
    int32_t pulse = 0;
    int32_t repeat = 1;      // 1..4
    float table[kPoints] = {};
    float curveXs[kPoints] = {};   // working data: the curve as a polyline of 42 points
    float curveYs[kPoints] = {};
    float curve[kPoints] = {};     // working data: the shape before repetition

    // [audio thread, between blocks] Recomputes table from the values above.
    void build();
    // Read with linear interpolation between the points (else the point below).
    bool smooth() const { return end != start && !pulse; }
    // [audio thread] The shape at phase (0..1) of the step.
    float read(float phase) const {
        const float x = phase * 63.0f;
        int i = static_cast<int>(x);
        i = i < 0 ? 0 : (i > 63 ? 63 : i);
        if (smooth()) {
            const float f = x - static_cast<float>(i);
            return (1.0f - f) * table[i] + f * table[(i + 1) & 63];
        }
        return table[i];
    }
};
