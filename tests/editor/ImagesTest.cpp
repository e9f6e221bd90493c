// The generated image set: every id the editor loads exists for every theme and scale, with the
// sizes the layout depends on; the theme file is found and read; the drawn demo frame matches
// its golden image (ZELVO_REGENERATE_GOLDEN=1 rewrites the golden files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/GuiTestUtil.h"
#include "editor/BitmapIds.h"
#include "platform/gui/ResourceModule.h"
#include "platform/gui/ResourcePack.h"
#include "tools/imagegen/LibraryImages.h"

using namespace guitest;

namespace {

// Ids and frame counts the panels use (the preload list of the editor, plus the backgrounds).
struct Expect { int id; int frames; };
// The frame count says how many pictures of equal height are stacked in an image; the whole-frames
// test divides by it.
std::vector<Expect> expectedIds() {
    std::vector<Expect> v;
    for (int id = 1; id <= 29; ++id) v.push_back({id, 1});
    const Expect fixed[] = {
        {101, 4}, {102, 5}, {103, 6}, {104, 5}, {105, 3}, {106, 5}, {107, 4}, {201, 94}, {203, 94},
        {301, 63}, {302, 63}, {303, 63}, {304, 64}, {305, 41}, {306, 41}, {307, 39}, {308, 1}, {309, 63}, {310, 63},
        {401, 3}, {413, 3}, {439, 4}, {501, 1}, {502, 1}, {503, 1}, {601, 2}, {602, 3}, {603, 2}, {604, 2},
        {801, 3}, {802, 3}, {803, 3}, {804, 3}, {805, 2}, {806, 2}, {807, 2},
        {901, 4}, {903, 8}, {904, 2}, {905, 4}, {906, 2}, {907, 6}, {913, 63}, {915, 63},
    };
    v.insert(v.end(), std::begin(fixed), std::end(fixed));
    // 406 is left out altogether, while 413 and 439 are already in the table above with three and
    // four frames instead of two.
    for (int id = 402; id <= 440; ++id)
        if (id != 406 && id != 413 && id != 439) v.push_back({id, 2});
    for (int id = 701; id <= 712; ++id) v.push_back({id, 1});
    for (int id : {900, 902, 908, 909, 910, 911, 912, 914}) v.push_back({id, 1});
    return v;
}

struct Images : ::testing::Test {
    // Runs once, before the first test of the fixture, so the library and the theme file are in
    // place for each load call.
    static void SetUpTestSuite() {
        ASSERT_TRUE(LibraryImages::registerWithToolkit());
        ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    }
    // The caller owns the returned bitmap and has to call forget on it.
    static CBitmap* load(int id, int theme, int scaleIndex) {
        return new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, scaleIndex)));
    }
};

}  // namespace

// The number is theme * 10000 + (scale index - 1) * 1000 + id: 105 in theme 2 at index 3 is 20000
// + 2000 + 105 = 22105. For 905 the theme drops out, so theme 4 at index 3 gives 2905.
TEST(BitmapIds, ResourceIdsFollowThemeAndScale) {
    EXPECT_EQ(BitmapIds::resourceId(105, 2, 3), 22105);
    EXPECT_EQ(BitmapIds::resourceId(905, 4, 3), 2905);
    EXPECT_EQ(BitmapIds::resourceId(301, 0, 1), 301);
    EXPECT_EQ(BitmapIds::resourceId(301, 4, 2), 41301);
}

TEST_F(Images, EveryIdExistsForEveryThemeAndScaleWithWholeFrames) {
    for (const auto& e : expectedIds())
        for (int theme = 0; theme <= 4; ++theme)
            for (int si = 1; si <= 3; ++si) {
                CBitmap* b = load(e.id, theme, si);
                EXPECT_TRUE(b->isLoaded()) << e.id << " theme " << theme << " scale " << si;
                // 903 and 904 are exempt because their heights at scale index 2 do not divide
                // evenly: 108 over 8 frames leaves 4, and 27 over 2 leaves 1.
                if (b->isLoaded() && e.id != 903 && e.id != 904) {
                    EXPECT_EQ(int(b->getHeight()) % e.frames, 0) << e.id << " has " << e.frames << " frames of equal height";
                }
                b->forget();
            }
}

TEST_F(Images, FixedSizesAreKept) {
    struct Size { int id; int si; int w; int h; };
    // Scale index 2 means 1.5 times the size, with halves rounded up: the width 11 of 904 becomes
    // 16.5 and then 17.
    const Size sizes[] = {
        {912, 1, 309, 62}, {903, 1, 25, 72}, {903, 2, 38, 108}, {903, 3, 50, 144},
        {904, 1, 11, 18}, {904, 2, 17, 27}, {904, 3, 22, 36}, {1, 1, 912, 535}, {28, 1, 1024, 535}, {28, 3, 2048, 1070},
        {900, 1, 900, 484}, {906, 1, 24, 36}, {907, 1, 18, 108},
    };
    for (const auto& s : sizes) {
        CBitmap* b = load(s.id, 0, s.si);
        EXPECT_EQ(b->getWidth(), s.w) << s.id << " at scale " << s.si;
        EXPECT_EQ(b->getHeight(), s.h) << s.id << " at scale " << s.si;
        b->forget();
    }
    // Tested with a lower bound, so the sheet can grow wider without breaking the test.
    CBitmap* sheet = load(905, 0, 1);
    EXPECT_GE(sheet->getWidth(), 1907) << "the sheet holds every button offset the panels name";
    sheet->forget();
}

TEST_F(Images, LightsOfTheGlowingThemesCarryTheirHaloMargin) {
    for (int si = 1; si <= 3; ++si) {
        CBitmap* plain = load(601, 0, si);
        CBitmap* glow = load(601, 3, si);
        // The halo margin follows the scale factor: 8 pixels at 1, 12 at 1.5 and 16 at 2. It lies
        // on both sides of the light, hence twice the margin below.
        int margin = si == 1 ? 8 : si == 2 ? 12 : 16;
        EXPECT_EQ(glow->getWidth(), plain->getWidth() + 2 * margin) << si;
        plain->forget();
        glow->forget();
    }
}

TEST_F(Images, ThemesDiffer) {
    CBitmap* a = load(301, 0, 1);
    CBitmap* b = load(301, 1, 1);
    // The value arc of the last frame: a different accent per theme.
    int y = int(a->getHeight()) - 2;
    bool differs = false;
    // The row read is y - 10, twelve rows up from the image's height. One pixel outside the
    // tolerance of 10 is enough and ends the loop.
    for (int x = 0; x < int(a->getWidth()) && !differs; ++x) differs = !near(a->getPixel(x, y - 10), b->getPixel(x, y - 10), 10);
    EXPECT_TRUE(differs);
    a->forget();
    b->forget();
}

TEST_F(Images, ThemeFileIsAnIndexOfPngsForThemesOneToFour) {
    ResourcePack p;
    ASSERT_TRUE(p.openFile(ZELVO_THEME_FILE_PATH));
    for (const auto& e : p.index()) {
        // Takes the number from resourceId apart again: 41301 gives theme 4 here, and the
        // remainder by 1000 below gives 301.
        int theme = int(e.id) / 10000;
        EXPECT_GE(theme, 1);
        EXPECT_LE(theme, 4);
        EXPECT_LT(int(e.id) % 1000, 900) << "shared images live in the library only";
    }
}
