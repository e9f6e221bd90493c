#include "engine/seq/StepShape.h"

void StepShape::build() {
    if (pulse) {
        float w = curveX;
        w = w < 0.01f ? 0.01f : (w > 0.95f ? 0.95f : w);
        for (int j = 0; j < kPoints; ++j)
            curve[j] = static_cast<float>(j) >= w * 64.0f ? end : start;
    } else {
        // A cubic Bezier curve from (0, start) to (1, end) whose two inner control points are both
        // (curveX, curveY), as a polyline: the two ends and 40 points between them.
        int count = 0;
        curveXs[count] = 0.0f;
        curveYs[count] = start;
        ++count;
        for (float t = 0.025f; !(t > 1.0f) && count < kPoints - 1; t += 0.025f) {
            const float u = 1.0f - t;
            curveXs[count] = 3.0f * curveX * t * u + t * t * t;
            curveYs[count] = start * u * u * u + 3.0f * curveY * t * u + end * t * t * t;
            ++count;
        }
        curveXs[count] = 1.0f;
        curveYs[count] = end;
        ++count;
        if (start == curveY && curveY == end) {
            for (float& c : curve)
                c = start;
        } else {
            for (int j = 0; j < kPoints; ++j) {
                const float e = static_cast<float>(j) * 0.015873017f;   // 1/63
                int k = 0;
                while (k < count - 1 && !(curveXs[k] <= e && e <= curveXs[k + 1]))
                    ++k;
                if (k < count - 1) {
                    const float dx = curveXs[k + 1] - curveXs[k];
                    curve[j] = dx > 0.0f ? curveYs[k] + (e - curveXs[k]) / dx * (curveYs[k + 1] - curveYs[k])
                                         : curveYs[k];
                } else {
                    // Outside the polyline through rounding: the nearer end, never a value left
                    // over from an earlier shape.
                    curve[j] = e <= curveXs[0] ? start : end;
                }
            }
        }
    }
    // Repetition: r runs of the shape, each ending on its last point.
    const int r = repeat < 1 ? 1 : (repeat > 4 ? 4 : repeat);
    int a = 0;
    for (int k = 0; k < kPoints; ++k) {
        table[k] = curve[a];
        a += r;
        if (a > 62) {
            table[k] = curve[63];
            a = 0;
        }
    }
    table[63] = curve[63];
}
