#pragma once
// The shaper's transfer curves and control curves, built once per process (thread-safe
// function-local statics) and never written afterwards.

namespace shaper {

struct Curve {
    const float* points;
    int size;
};

// Mode 0-13 transfer curves for the table shaping (mode 6 and 14 have none: size 0).
Curve transferCurve(int mode);
// The clip line and the negative half of the tube3 curve (mode 6 combines both).
Curve clipCurve();
Curve tube3NegativeCurve();

extern const float kDriveCurve[32];
extern const float kBitLevels[32];
extern const float kSampleHold[32];

// Builds a 1024-point curve through telling points (index, value), ascending, the first at
// index 0 and the last at 1023, by monotone piecewise-cubic interpolation: no overshoot between
// points, so monotone stretches stay monotone and given peaks stay peaks.
struct TellingPoint {
    int index;
    float value;
};
void buildCurve(const TellingPoint* points, int count, float* out1024);

}  // namespace shaper
