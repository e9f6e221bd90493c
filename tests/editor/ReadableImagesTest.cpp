// Labels drawn into the images read in every theme: segment and tab labels, lit and unlit, and
// button titles stand out from the ground they are drawn on; and the switches of the mute
// parameters light while their oscillator or effect sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "editor/BitmapIds.h"
#include "editor/Section.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/ResourceModule.h"
#include "tests/support/TempDir.h"
#include "tools/imagegen/LibraryImages.h"

#include "PageRig.h"

namespace {

double luminance(const CColor& c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
}

double contrast(const CColor& a, const CColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground of a region is its most frequent colour; the label's ink the pixel that differs from
// it most. Their ratio is what a reader sees of the label.
double labelContrast(CBitmap* b, int left, int top, int right, int bottom) {
    std::map<uint32_t, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const CColor c = b->getPixel(x, y);
            ++counts[uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue];
        }
    uint32_t mode = 0;
    int best = -1;
    for (const auto& [colour, n] : counts)
        if (n > best) best = n, mode = colour;
    const CColor ground{uint8_t(mode >> 16), uint8_t(mode >> 8), uint8_t(mode), 255};
    double most = 1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) most = std::max(most, contrast(b->getPixel(x, y), ground));
    return most;
}

CBitmap* load(int id, int theme, int scaleIndex) {
    return new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, scaleIndex)));
}

struct ReadableImages : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(LibraryImages::registerWithToolkit());
        ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    }
};

}  // namespace

// Three to one is the least a small label needs to be read at all.
TEST_F(ReadableImages, SegmentTabAndButtonLabelsStandOutInEveryTheme) {
    struct Strip { int id, frames, segments; };
    const Strip strips[] = {
        {101, 4, 4}, {102, 5, 5}, {103, 6, 6}, {104, 5, 5}, {105, 3, 3}, {106, 5, 5}, {901, 4, 4},   // selectors and tabs
        {402, 2, 1}, {404, 2, 1}, {407, 2, 1}, {408, 2, 1}, {409, 2, 1}, {415, 2, 1}, {423, 2, 1},   // buttons
        {432, 2, 1}, {433, 2, 1}, {436, 2, 1}, {440, 2, 1},
        {439, 4, 2},                                                                                  // undo, redo: normal, pressed, inactive, hover
    };
    for (int theme = 0; theme <= 4; ++theme)
        for (const Strip& s : strips) {
            CBitmap* b = load(s.id, theme, 1);
            ASSERT_GT(b->getWidth(), 0) << s.id;
            const int fh = int(b->getHeight()) / s.frames, w = int(b->getWidth());
            for (int f = 0; f < s.frames; ++f)
                for (int k = 0; k < s.segments; ++k) {
                    // The middle of segment k of frame f, clear of edges and separators.
                    const int left = w * k / s.segments, right = w * (k + 1) / s.segments;
                    const int mx = std::max(2, (right - left) / 8), my = std::max(2, fh / 6);
                    const double ratio = labelContrast(b, left + mx, f * fh + my, right - mx, (f + 1) * fh - my);
                    EXPECT_GE(ratio, 3.0) << "bitmap " << s.id << " theme " << theme << " frame " << f << " segment " << k;
                }
            b->forget();
        }
}

// The oscillator and effect switches store "muted" as 1 and say "ON": lit must mean sounding.
TEST_F(ReadableImages, MuteSwitchesLightWhileTheirSoundPasses) {
    zelvo::test::UserDataScope scope;
    edtest::PagedEditor built(1, 0, edtest::everyPage()[0]);
    const CColor accent{39, 194, 245, 255};  // the default theme's lit colour
    auto distance = [&](CBitmap* b, int frame) {
        const int fh = int(b->getHeight()) / 2;
        double sum = 0;
        for (int y = frame * fh; y < (frame + 1) * fh; ++y)
            for (int x = 0; x < int(b->getWidth()); ++x) {
                const CColor c = b->getPixel(x, y);
                sum += std::abs(c.red - accent.red) + std::abs(c.green - accent.green) + std::abs(c.blue - accent.blue);
            }
        return sum / (fh * b->getWidth());
    };
    int switches = 0;
    for (int32_t id : {2, 25}) {
        Section* s = built.editor->getSection(id);
        ASSERT_NE(s, nullptr);
        for (int32_t i = 0; i < s->getNbViews(); ++i) {
            auto* button = dynamic_cast<COnOffButton*>(s->getView(i));
            if (!button || button->getParameterIndex() < 0) continue;
            char name[32] = {};
            s->getParameterName(button->getParameterIndex(), name, sizeof name);
            const std::string n = name;
            if (n.size() < 5 || n.compare(n.size() - 5, 5, "_mute") != 0) continue;
            ++switches;
            CBitmap* b = button->getBackground();
            ASSERT_NE(b, nullptr) << n;
            // Frame 0 shows at value 0, which the engine plays; frame 1 at 1, which it silences.
            EXPECT_LT(distance(b, 0), distance(b, 1)) << n << ": the frame of the sounding state is not the lit one";
        }
    }
    EXPECT_EQ(switches, 9) << "four oscillator and five effect switches";
}
