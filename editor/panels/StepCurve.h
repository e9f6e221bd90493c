#pragma once
// The drawn curve of one step of a step modulator: a level at the start and at the end of the
// step, joined by a cubic Bezier bent by one control point or by a hold pulse, and run 1 to 4
// times within the step. For display only: the engine computes its own step shapes.
// A plain record with fixed buffers, rebuilt without allocation.
#include <cstdint>

struct StepCurve {
    static constexpr int kMaxPoints = 4096;
    static constexpr int kPolylinePoints = 42;  // (0, start), 40 Bezier points, (1, end)

    // The point counts of the panel's displays (pixels) at GUI scale factor s (1, 1.5 or 2).
    static int stepPointCount(float scale);    // 35, 53, 71
    static int editorPointCount(float scale);  // 71, 107, 143

    float samples[kMaxPoints] = {};  // pointCount values plus the closing sample the panel writes
    float shape[kMaxPoints] = {};    // the curve at pointCount points before repetition
    float bezierX[100] = {};
    float bezierY[100] = {};
    float start = 0;
    float controlX = 0;  // in hold mode: where the level switches (fraction of the step)
    float controlY = 0;
    float end = 0;
    int pointCount = 64;
    int repeat = 1;
    bool hold = false;

    // [GUI thread] Copies the levels, the control point, repeat and hold (not the buffers).
    void assignFrom(const StepCurve& other);
    // [GUI thread] Recomputes shape and samples[0..pointCount-1] from the fields.
    void rebuild();
};
