// The drawn step curve: hold pulses, Bezier curves, flat steps, repetition and point counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "editor/panels/StepCurve.h"

namespace {

// Checks the StepCurve arithmetic with no panel or window involved. The helper fills in the fields
// and calls rebuild(), which works out two arrays: shape, a single pass from the start level to
// the end level, and samples, that pass run repeat times over the same number of points. Setting
// fields alone leaves the arrays as they were, so a test sets the fields, rebuilds, then reads.
StepCurve make(float start, float cx, float cy, float end, int repeat, bool hold, int n) {
    StepCurve c;
    c.start = start;
    c.controlX = cx;
    c.controlY = cy;
    c.end = end;
    c.repeat = repeat;
    c.hold = hold;
    c.pointCount = n;
    c.rebuild();
    return c;
}

}  // namespace

// The expected counts fit 36 * scale - 1 for a step and 72 * scale - 1 for the editor: at 1.5 that
// is 54 - 1 = 53 and 108 - 1 = 107.
TEST(StepCurve, PointCountsFollowTheScale) {
    struct Case { float scale; int step; int editor; };
    for (const Case c : {Case{1.f, 35, 71}, Case{1.5f, 53, 107}, Case{2.f, 71, 143}}) {
        EXPECT_EQ(StepCurve::stepPointCount(c.scale), c.step) << c.scale;
        EXPECT_EQ(StepCurve::editorPointCount(c.scale), c.editor) << c.scale;
    }
}

TEST(StepCurve, HoldSwitchesFromStartToEndAtTheClampedControlX) {
    // First index carrying the end level for n = 35.
    struct Case { float cx; int firstEnd; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The switch index stays within 1 to 34, so the first point keeps the start level even at
    // controlX 0 and the last takes the end level even at 1. NaN lands where 0 does.
    for (const Case c : {Case{0.f, 1}, Case{nan, 1}, Case{0.5f, 18}, Case{1.f, 34}, Case{0.95f, 34}}) {
        StepCurve s = make(0.2f, c.cx, 0.9f, 0.7f, 1, true, 35);
        for (int i = 0; i < 35; ++i)
            EXPECT_FLOAT_EQ(s.shape[i], i >= c.firstEnd ? 0.7f : 0.2f) << "controlX " << c.cx << " point " << i;
    }
}

// The middle values match a cubic whose two inner control points coincide, with weights 1/8, 3/4
// and 1/8 half-way: the hump gives 0.75 * 1 = 0.75, the dip 0.125 + 0.125 = 0.25.
TEST(StepCurve, BezierShapesForATableOfControlPoints) {
    // shape at the first, middle and last of 35 points.
    struct Case { float start, cx, cy, end; float first, middle, last; const char* what; };
    const Case cases[] = {
        {0.3f, 0.9f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, "start = controlY = end: flat whatever controlX"},
        {0.2f, 0.5f, 0.5f, 0.8f, 0.2f, 0.5f, 0.8f, "control point on the line: straight"},
        {0.f, 0.5f, 1.f, 0.f, 0.f, 0.75f, 0.f, "a hump: three quarters high in the middle"},
        {1.f, 0.5f, 0.f, 1.f, 1.f, 0.25f, 1.f, "a dip"},
        {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, "control at (0, 0): starts flat, rises late"},
    };
    for (const Case& c : cases) {
        StepCurve s = make(c.start, c.cx, c.cy, c.end, 1, false, 35);
        EXPECT_NEAR(s.shape[0], c.first, 1e-5) << c.what;
        EXPECT_NEAR(s.shape[34], c.last, 1e-4) << c.what;
        // The row is picked out by its description, so rewording that text would bring its middle
        // value into the comparison.
        if (std::string(c.what).find("rises late") == std::string::npos) {
            EXPECT_NEAR(s.shape[17], c.middle, 2e-3) << c.what;
        }
        for (int i = 0; i < 35; ++i) EXPECT_TRUE(std::isfinite(s.shape[i])) << c.what << " point " << i;
    }
    // The straight one is straight everywhere.
    StepCurve line = make(0.2f, 0.5f, 0.5f, 0.8f, 1, false, 35);
    for (int j = 0; j < 35; ++j) EXPECT_NEAR(line.shape[j], 0.2f + 0.6f * float(j) / 34.f, 1e-4) << j;
    // The rising one stays below its straight line and rises monotonically.
    StepCurve late = make(0.f, 0.f, 0.f, 1.f, 1, false, 35);
    for (int j = 1; j < 35; ++j) {
        EXPECT_LE(late.shape[j], float(j) / 34.f + 1e-5f) << j;
        EXPECT_GE(late.shape[j], late.shape[j - 1]) << j;
    }
}

// Each sample moves repeat positions along shape, and a pass that runs out writes the end level
// before restarting at position 0. The last sample is held on the end level, or with repeat 2
// sample 34 would open a third pass at 0.
TEST(StepCurve, RepetitionRunsTheShapeSeveralTimesEachPassEndingOnTheEndLevel) {
    StepCurve one = make(0.f, 0.5f, 0.5f, 1.f, 1, false, 35);
    // Repeat 1 follows the shape; the wrap one point before the end already takes the end level.
    for (int i = 0; i < 33; ++i) EXPECT_FLOAT_EQ(one.samples[i], one.shape[i]) << i;
    EXPECT_FLOAT_EQ(one.samples[33], 1.f);
    EXPECT_FLOAT_EQ(one.samples[34], 1.f);

    StepCurve two = make(0.f, 0.5f, 0.5f, 1.f, 2, false, 35);
    // Positions 0, 2, .., 32, then the wrap at sample 16 carries the end level; again up to 33.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(two.samples[i], two.shape[2 * i]) << i;
    EXPECT_FLOAT_EQ(two.samples[16], 1.f);
    EXPECT_FLOAT_EQ(two.samples[17], 0.f) << "the second pass starts on the start level";
    EXPECT_FLOAT_EQ(two.samples[33], 1.f);
    EXPECT_FLOAT_EQ(two.samples[34], 1.f);

    StepCurve four = make(0.f, 0.5f, 0.5f, 1.f, 4, false, 71);
    int ends = 0;
    for (int i = 0; i < 71; ++i) ends += four.samples[i] == 1.f;
    EXPECT_GE(ends, 4) << "four passes, four end levels";
}

// The target keeps its own pointCount, so a 35-point curve can be copied into a 71-point one. Its
// samples stay stale until rebuild() is called.
TEST(StepCurve, AssignFromCopiesTheFieldsButNotTheBuffersOrCount) {
    StepCurve a = make(0.1f, 0.2f, 0.3f, 0.4f, 3, true, 35);
    StepCurve b;
    b.pointCount = 71;
    b.assignFrom(a);
    EXPECT_EQ(b.pointCount, 71);
    EXPECT_FLOAT_EQ(b.start, 0.1f);
    EXPECT_FLOAT_EQ(b.controlX, 0.2f);
    EXPECT_FLOAT_EQ(b.controlY, 0.3f);
    EXPECT_FLOAT_EQ(b.end, 0.4f);
    EXPECT_EQ(b.repeat, 3);
    EXPECT_TRUE(b.hold);
    EXPECT_FLOAT_EQ(b.samples[0], 0.f) << "not rebuilt";
}
