/*
 * Turns short lists of points and a few formulas into the shaper's lookup curves and hands them
 * out by mode. The first call to transferCurve, clipCurve or tube3NegativeCurve constructs one
 * static Tables, which allocates and computes every 1024-point curve; later calls only return
 * pointers into it. ShaperComponent's constructor makes such a call, so that work is over before
 * process runs. The short curves and the control tables are plain constants and need no building.
 */
#include "engine/fx/shaper/ShaperCurves.h"

#include <cmath>
#include <vector>

namespace shaper {

// clang-format off
const float kDriveCurve[32] = {0, 0.0053f, 0.0105f, 0.0166f, 0.0227f, 0.0297f, 0.0369f, 0.045f, 0.0535f, 0.0627f,
    0.0728f, 0.0836f, 0.0955f, 0.1085f, 0.1226f, 0.1379f, 0.1551f, 0.1742f, 0.1952f, 0.2188f, 0.2454f, 0.2756f,
    0.3101f, 0.3512f, 0.3993f, 0.4582f, 0.5316f, 0.6265f, 0.7557f, 0.9349f, 1.1633f, 1.4f};
const float kBitLevels[32] = {4, 4.6441f, 5.3411f, 6.1023f, 6.9396f, 7.8657f, 8.8939f, 10.039f, 11.3168f, 12.7613f,
    14.3795f, 16.1895f, 18.2141f, 20.479f, 23.0133f, 25.8497f, 29.0257f, 32.5844f, 36.5754f, 41.0567f, 46.0959f,
    51.7965f, 58.3251f, 65.7518f, 74.2311f, 84.1073f, 95.7564f, 109.696f, 126.841f, 149.245f, 256, 65535};
const float kSampleHold[32] = {1, 0.8843f, 0.7774f, 0.681f, 0.5936f, 0.5162f, 0.4478f, 0.388f, 0.3367f, 0.2924f,
    0.2555f, 0.224f, 0.1983f, 0.1767f, 0.1589f, 0.1443f, 0.132f, 0.1218f, 0.113f, 0.1053f, 0.0981f, 0.0914f,
    0.0847f, 0.0778f, 0.0706f, 0.0629f, 0.0545f, 0.0454f, 0.0354f, 0.0246f, 0.0128f, 0};

namespace {

// Telling points of the 1024-point curves, one curve a row.
const TellingPoint kSoft[] = {{0, -1}, {128, -0.9523f}, {256, -0.7875f}, {384, -0.4648f}, {512, 0.0020f}, {640, 0.4680f}, {768, 0.7895f}, {896, 0.9530f}, {1023, 1}};
// The values turn at 170 and 853, where the secants change sign, so buildCurve gives both points a
// flat slope and -0.9773 and 0.9773 stay the extremes.
const TellingPoint kWarm[] = {{0, -0.8f}, {128, -0.9643f}, {170, -0.9773f}, {256, -0.9180f}, {384, -0.5874f}, {512, 0.0025f}, {640, 0.5912f}, {768, 0.9195f}, {853, 0.9773f}, {896, 0.9637f}, {1023, 0.8f}};
const TellingPoint kHard[] = {{0, -1}, {128, -0.9847f}, {256, -0.9242f}, {384, -0.7674f}, {448, -0.5876f}, {500, -0.2009f}, {512, 0.0096f}, {524, 0.2161f}, {575, 0.5876f}, {640, 0.7694f}, {767, 0.9242f}, {896, 0.9850f}, {1023, 1}};
const TellingPoint kTube1[] = {{0, -1}, {256, -0.8519f}, {384, -0.5733f}, {512, -0.0043f}, {640, 0.4099f}, {697, 0.4412f}, {768, 0.4080f}, {896, 0.2434f}, {1023, 0.0080f}};
const TellingPoint kTube3Negative[] = {{0, -1}, {128, -1.1297f}, {256, -1.2099f}, {404, -1.2444f}, {512, -1.2276f}, {640, -1.1560f}, {768, -1.0110f}, {896, -0.7423f}, {1023, 0}};

// Odd about its centre: entry i is the negative of entry 31 - i, with both middle entries, 15 and
// 16, at 0.
const float kTube2[32] = {-1, -0.8809f, -0.7685f, -0.6638f, -0.5677f, -0.4814f, -0.4072f, -0.3467f, -0.3009f, -0.2763f,
    -0.2758f, -0.3075f, -0.3856f, -0.5296f, -0.6226f, 0, 0, 0.6226f, 0.5296f, 0.3856f, 0.3075f, 0.2758f, 0.2763f,
    0.3009f, 0.3467f, 0.4072f, 0.4814f, 0.5677f, 0.6638f, 0.7685f, 0.8809f, 1};
// The folding curves are read at a wrapped phase, so each starts and ends on the same value, here
// 0; otherwise every wrap would add a step.
const float kFoldTriangle[5] = {0, -1, 0, 1, 0};
const float kMode11[9] = {0, -1, 0, -1, 0, 0.5f, 1, 0.5f, 0};
const float kMode12[17] = {0, -1, 0, -1, 0, -0.5f, -1, -0.5f, 0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0};
// clang-format on

struct Tables {
    float soft[1024], warm[1024], hard[1024], clip[1024], tube1[1024], fbsin[1024], sine[1024], tube3Negative[1024];

    Tables() {
        buildCurve(kSoft, sizeof(kSoft) / sizeof(kSoft[0]), soft);
        buildCurve(kWarm, sizeof(kWarm) / sizeof(kWarm[0]), warm);
        buildCurve(kHard, sizeof(kHard) / sizeof(kHard[0]), hard);
        buildCurve(kTube1, sizeof(kTube1) / sizeof(kTube1[0]), tube1);
        buildCurve(kTube3Negative, sizeof(kTube3Negative) / sizeof(kTube3Negative[0]), tube3Negative);
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 1024; ++i) {
            // A straight line from -0.9 at entry 0 to 0.9 at entry 1023. Mode 3 and, through
            // clipCurve, tube3 share it, so a change here alters both.
            clip[i] = static_cast<float>(-0.9 + 1.8 * i / 1023.0);
            fbsin[i] = static_cast<float>(std::round(-std::sin(2.0 * pi * i / 1023.0) * 1000.0) / 1000.0);
            // Two periods, then half a period.
            sine[i] = static_cast<float>(i < 512 ? std::sin(i * 4.0 * pi / 511.0 - 2.0 * pi)
                                                 : std::sin((i - 512) * pi / 511.0));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

// Needs at least two points with strictly rising indices, since each secant divides by the index
// gap. Only entries from the first index to the last are written.
void buildCurve(const TellingPoint* p, int count, float* out) {
    // Fritsch-Carlson slopes: the harmonic mean of neighbouring secants, zero at extrema.
    std::vector<double> secant(count - 1), slope(count);
    for (int k = 0; k + 1 < count; ++k)
        secant[k] = (p[k + 1].value - p[k].value) / double(p[k + 1].index - p[k].index);
    // An end point has a single neighbouring secant, so it takes that one as its slope.
    slope[0] = secant[0];
    slope[count - 1] = secant[count - 2];
    for (int k = 1; k + 1 < count; ++k) {
        const double a = secant[k - 1], b = secant[k];
        // The test also catches a zero secant before 1 / a or 1 / b divides by it. Secants 2 and 6
        // give 2 / (1/2 + 1/6) = 3, nearer the flatter side, which prevents overshoot.
        slope[k] = a * b <= 0.0 ? 0.0 : 2.0 / (1.0 / a + 1.0 / b);
    }
    for (int k = 0; k + 1 < count; ++k) {
        const double h = p[k + 1].index - p[k].index;
        // Both ends are included so that the last point gets written. A shared inner point is
        // computed twice with the same result: t = 1 in one stretch, t = 0 in the next.
        for (int i = p[k].index; i <= p[k + 1].index; ++i) {
            const double t = (i - p[k].index) / h, t2 = t * t, t3 = t2 * t;
            // Slopes are per table entry while t runs from 0 to 1 over the stretch, hence the
            // factor h.
            const double v = (2 * t3 - 3 * t2 + 1) * p[k].value + (t3 - 2 * t2 + t) * h * slope[k] +
                             (-2 * t3 + 3 * t2) * p[k + 1].value + (t3 - t2) * h * slope[k + 1];
            out[i] = static_cast<float>(v);
        }
    }
}

// Modes without a table return size 0, and shape tests that before indexing its 14-row
// kTableShapes, so a new mode here needs a row there too.
Curve transferCurve(int mode) {
    const Tables& t = tables();
    switch (mode) {
    case 0: return {t.soft, 1024};
    case 1: return {t.warm, 1024};
    case 2: return {t.hard, 1024};
    case 3: return {t.clip, 1024};
    case 4: return {t.tube1, 1024};
    case 5: return {kTube2, 32};
    case 7: return {kFoldTriangle, 5};
    case 8: return {t.fbsin, 1024};
    case 11: return {kMode11, 9};
    case 12: return {kMode12, 17};
    case 13: return {t.sine, 1024};
    default: return {nullptr, 0};
    }
}

Curve clipCurve() { return {tables().clip, 1024}; }
Curve tube3NegativeCurve() { return {tables().tube3Negative, 1024}; }

}  // namespace shaper
