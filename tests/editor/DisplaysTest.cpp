/*
 * Checks two editor displays without opening a window. The symbol display gets its cells from a
 * small host that puts them into an offscreen frame, and the tests turn each cell's frame index
 * back into a character to compare whole strings. The wave display is mostly checked through the
 * line segments it computes from samples, which gives exact coordinates without drawing. One test
 * renders a frame instead and reads pixels, to cover the curve, the marker and the dirty flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/GuiTestUtil.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/GlyphCellHost.h"
#include "platform/gui/CMovieBitmap.h"

using namespace guitest;

namespace {

// Host for the display's cells, each 8 wide and 1 high, over a strip of 94 frames. The frame holds
// the added cells, so a host must be declared before its display: locals die in reverse order, and
// the cells then outlive the display.
struct Cells : GlyphCellHost {
    CFrame* frame = new CFrame(CRect(0, 0, 400, 50));
    CBitmap* glyphs = strip(8, 1, std::vector<CColor>(94, CColor{0, 0, 0, 255}));
    ~Cells() override { glyphs->forget(); frame->forget(); }
    CMovieBitmap* addGlyphCell(int32_t, CCoord x, CCoord y) override {
        auto* c = new CMovieBitmap(CRect(x, y, x + 8, y + 1), nullptr, 0, 94, 1, glyphs);
        frame->addView(c);
        return c;
    }
};

// Frame 0 stands for character 32, the space, so 'S' (83) is frame 51 and the last frame, 93, is
// '}' (125).
std::string shown(const CSymbolDisplay& d) {
    std::string s;
    for (int i = 0; i < d.getCellCount(); ++i) s += char(32 + d.getCell(i)->getFrameIndex());
    return s;
}

}  // namespace

TEST(CSymbolDisplay, NumbersAndTextsFillTheCells) {
    struct Case { const char* name; int cells; int kind; int number; const char* text; int right; const char* expect; };
    // Numbers are padded on the left, and zero gets no sign. A text that is too long keeps its
    // beginning even when right aligned. Codes outside the strip go to its nearest end: '~' would
    // be frame 94 and shows as frame 93, while code 1 shows as the blank frame 0.
    const Case cases[] = {
        {"signed positive", 3, 1, 5, nullptr, 0, " +5"},
        {"signed zero", 3, 1, 0, nullptr, 0, "  0"},
        {"signed negative", 3, 1, -3, nullptr, 0, " -3"},
        {"number", 4, 0, 42, nullptr, 0, "  42"},
        {"left aligned, too long", 4, 2, 0, "Sawtooth", 0, "Sawt"},
        {"right aligned, too long", 4, 2, 0, "Sawtooth", 1, "Sawt"},
        {"right aligned", 6, 2, 0, "Sin", 1, "   Sin"},
        {"underscore is blank", 7, 2, 0, "Para_1", 0, "Para 1 "},
        {"codes past the strip", 2, 2, 0, "~\x01", 0, "} "},
    };
    for (const auto& c : cases) {
        Cells host;
        CSymbolDisplay d(&host, 201, c.cells, 10, 10, 1.f);
        if (c.kind == 1) d.setSignedNumber(c.number);
        else if (c.kind == 0) d.setNumber(c.number);
        else d.setText(c.text, c.right);
        EXPECT_EQ(shown(d), c.expect) << c.name;
    }
}

TEST(CSymbolDisplay, CellsFollowEachOtherWithAScaledGap) {
    for (float scale : {1.f, 1.5f, 2.f}) {
        Cells host;
        CSymbolDisplay d(&host, 201, 3, 10, 20, scale);
        // The gap is rounded while positions are truncated: at 1.5 the gap is 2, so the first cell
        // starts at 15 and the second at 15 + 8 + 2 = 25. The glyph width stays 8 because the host
        // uses the same strip at each scale.
        int gap = int(scale + 0.5f);
        EXPECT_EQ(d.getCell(0)->getViewSize().left, int(scale * 10));
        EXPECT_EQ(d.getCell(0)->getViewSize().top, int(scale * 20));
        EXPECT_EQ(d.getCell(1)->getViewSize().left, int(scale * 10) + 8 + gap) << scale;
    }
}

namespace {
std::vector<float> constant(int n, float v) { return std::vector<float>(size_t(n), v); }
}

TEST(CWaveDisplay, CentredCurveSitsOnTheMiddleRowAndPositiveSamplesBelowIt) {
    CWaveDisplay w(CRect(0, 0, 100, 41), nullptr, 1.f, 0);
    auto flat = constant(100, 0.f);
    w.setSamples(flat.data(), flat.size(), 0.f, CWaveDisplay::kCentred, false);
    auto lines = w.copyLines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0].a, CPoint(0, 20));
    EXPECT_EQ(lines[98].b, CPoint(99, 20));
    auto half = constant(100, 0.5f);
    w.setSamples(half.data(), half.size(), 0.f, CWaveDisplay::kCentred, false);
    // The usable height is 40 rows, so 0.5 lands on 20 + 20 = 30; y grows downwards, which puts
    // positive samples below the middle.
    double m = 41 - 1;
    EXPECT_DOUBLE_EQ(w.copyLines()[10].a.y, 20 + m / 2);
}

TEST(CWaveDisplay, FromBottomEndsWithAVerticalSegmentAndStaysInsideWhenThick) {
    std::vector<float> ramp(50);
    for (int i = 0; i < 50; ++i) ramp[size_t(i)] = i / 49.f;
    CWaveDisplay thin(CRect(10, 0, 60, 30), nullptr, 1.f, 0);
    thin.setSamples(ramp.data(), ramp.size(), 0.f, CWaveDisplay::kFromBottom, false);
    auto l = thin.copyLines();
    // Columns run from 10 to 59, so the last segment stands at 58 instead of reaching 59.
    EXPECT_EQ(l[48].a.x, l[48].b.x) << "the last segment is vertical at the second-to-last column";
    EXPECT_EQ(l[48].a.x, 10 + 48);
    EXPECT_DOUBLE_EQ(l[0].a.y, 29) << "sample 0 on the bottom row";
    CWaveDisplay thick(CRect(10, 0, 60, 30), nullptr, 2.f, 0);
    thick.setSamples(ramp.data(), ramp.size(), 0.f, CWaveDisplay::kFromBottom, false);
    auto t = thick.copyLines();
    EXPECT_DOUBLE_EQ(t[0].a.y, 28) << "one pixel inside the bottom edge";
    EXPECT_DOUBLE_EQ(t[48].b.y, 1) << "one pixel inside the top edge";
}

TEST(CWaveDisplay, TooFewSamplesLeaveTheRestEmptyInsteadOfReadingPastThem) {
    CWaveDisplay w(CRect(0, 0, 100, 40), nullptr, 1.f, 0);
    auto few = constant(10, 0.25f);
    w.setSamples(few.data(), few.size(), 0.f, CWaveDisplay::kCentred, false);
    auto l = w.copyLines();
    // Ten samples make nine segments, 0 to 8; the entries after them keep default points.
    EXPECT_NE(l[8].a, CPoint());
    EXPECT_EQ(l[9].a, CPoint());
    EXPECT_EQ(l[50].b, CPoint());
}

TEST(CWaveDisplay, DrawsTheCurveAndTheMarkerInTheirColours) {
    auto* frame = new CFrame(CRect(0, 0, 100, 41));
    auto* w = new CWaveDisplay(CRect(0, 0, 100, 41), nullptr, 1.f, 0);
    frame->addView(w);
    auto flat = constant(100, 0.f);
    w->setSamples(flat.data(), flat.size(), 0.f, CWaveDisplay::kCentred, true);
    EXPECT_TRUE(w->isDirty());
    CBitmap* img = frame->renderToBitmap();
    // A one-pixel anti-aliased line on a whole coordinate shares two rows.
    EXPECT_GT(img->getPixel(50, 19).blue + img->getPixel(50, 20).blue, 200) << "line colour (39, 194, 245) on the middle row";
    // Row 5 is far from the curve on row 20, so it stays dark here and shows only the marker in
    // the second render.
    EXPECT_LT(img->getPixel(50, 5).blue, 20);
    img->forget();
    w->setSamples(flat.data(), flat.size(), 0.5f, CWaveDisplay::kCentred, true);
    img = frame->renderToBitmap();
    // The integer division rounds down to a whole column: 99.5 becomes 99, then 49. The line's
    // colour is split between columns 48 and 49, hence the sum below.
    int x = int(2 * (99 * 0.5f) + 0.5f) / 2;
    EXPECT_GT(img->getPixel(x - 1, 5).red + img->getPixel(x, 5).red, 120) << "marker (147, 89, 29) at column " << x;
    EXPECT_LT(img->getPixel(x + 3, 5).red, 20);
    img->forget();
    EXPECT_FALSE(w->isDirty());
    frame->forget();
}

TEST(CWaveDisplay, LineColourFollowsThemeAndDimming) {
    struct Case { int theme; bool dim; CColor c; };
    // Themes 0 and 2 share a colour, and dimming replaces the theme's colour with a
    // half-transparent grey.
    const Case cases[] = {
        {0, false, {39, 194, 245, 255}}, {2, false, {39, 194, 245, 255}}, {3, false, {164, 191, 240, 255}},
        {4, false, {174, 201, 240, 255}}, {4, true, {127, 127, 127, 127}},
    };
    for (const auto& c : cases) {
        CWaveDisplay w(CRect(0, 0, 10, 10), nullptr, 1.f, c.theme);
        w.setDimmed(c.dim);
        EXPECT_EQ(w.getLineColor(), c.c) << c.theme;
    }
}
