/*
 * Turns the few values of a step into drawable samples. rebuild first fills shape with one pass of
 * the curve, as a hold pulse or by sampling a Bezier polyline, and then strides through shape to
 * fit the repeats into samples. The fields must be set before rebuild is called.
 */
#include "editor/panels/StepCurve.h"

#include <algorithm>
#include <cmath>

// At scale 1.5, int(52.5) + 1 gives 53.
int StepCurve::stepPointCount(float s) { return int(35.0 * double(s)) + (s > 1.f ? 1 : 0); }
int StepCurve::editorPointCount(float s) { return int(71.0 * double(s)) + (s > 1.f ? 1 : 0); }

// pointCount is not copied, so a curve keeps its own display's resolution.
void StepCurve::assignFrom(const StepCurve& o) {
    start = o.start;
    controlX = o.controlX;
    controlY = o.controlY;
    end = o.end;
    repeat = o.repeat;
    hold = o.hold;
}

void StepCurve::rebuild() {
    // The buffers bound every index below: n is kept to 2..kMaxPoints.
    const int n = std::clamp(pointCount, 2, kMaxPoints);
    if (hold) {
        float a = controlX;
        if (!(a >= 0.01f)) a = 0.01f;  // also a value that is not a number
        if (a > 0.95f) a = 0.95f;
        // 35 points with controlX 0.5 give 17.5, so the level switches at index 18.
        const float at = float(n) * a;
        for (int i = 0; i < n; ++i) shape[i] = float(i) >= at ? end : start;
    } else {
        int k = 0;
        bezierX[k] = 0.f;
        bezierY[k++] = start;
        // t accumulates in single precision: 40 points, the last just below or at 1.
        for (float t = 0.025f; t <= 1.f && k < kPolylinePoints - 1; t += 0.025f) {
            const float c = 1.f - t;
            const float t3 = t * t * t;
            // Both inner control points coincide, which reduces the two middle Bezier terms to 3 *
            // t * c * controlX.
            bezierX[k] = 3.f * t * c * controlX + t3;
            bezierY[k++] = c * c * c * start + 3.f * t * c * controlY + t3 * end;
        }
        bezierX[k] = 1.f;
        bezierY[k++] = end;
        const int points = k;
        const bool flat = start == controlY && controlY == end;
        const float dg = 1.f / float(n - 1);
        for (int j = 0; j < n; ++j) {
            if (flat) {
                shape[j] = start;
                continue;
            }
            const float g = float(j) * dg;
            float y = bezierY[points - 1];
            for (int s = 0; s + 1 < points; ++s) {
                const float x0 = bezierX[s], x1 = bezierX[s + 1];
                if (x0 <= g && g <= x1) {
                    // A segment of no width (t = 0 and controlX 0 meet) takes its first level.
                    y = x1 > x0 ? bezierY[s] + (g - x0) / (x1 - x0) * (bezierY[s + 1] - bezierY[s]) : bezierY[s];
                    break;
                }
            }
            shape[j] = y;
        }
    }
    const int r = std::clamp(repeat, 1, 4);
    int p = 0;
    for (int i = 0; i < n; ++i) {
        samples[i] = shape[p];
        // With n = 35 and r = 2, sample 16 takes the end level and sample 17 starts over at
        // shape[0].
        p += r;
        if (p > n - 2) {
            samples[i] = shape[n - 1];
            p = 0;
        }
    }
    // The loop may have restarted on the last sample, so the end level is set again.
    samples[n - 1] = shape[n - 1];
}
