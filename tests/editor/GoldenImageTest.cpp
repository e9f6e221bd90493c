// Drawn output against golden images: a small panel of the editor's images and custom controls,
// rendered offscreen. Set ZELVO_REGENERATE_GOLDEN=1 to rewrite the golden files after an
// intended change of the images, then look at them before committing.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/GuiTestUtil.h"
#include "editor/BitmapIds.h"
#include "editor/controls/CAnimKnobM.h"
#include "editor/controls/CKickButtonExt.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/GlyphCellHost.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/ResourceModule.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/TestProcess.h"

using namespace guitest;

namespace {

class Panel : public GlyphCellHost {
public:
    Panel(int theme, int si) : theme(theme), si(si), s(BitmapIds::scaleFactor(si)) {
        CBitmap* bg = load(18);
        // The frame takes the size of the background image, and it must exist before controls are
        // added and before the display asks for its cells.
        frame = new CFrame(CRect(0, 0, bg->getWidth(), bg->getHeight()));
        frame->setBackground(bg);
        auto knob = [&](double x, double y, int id, float v) {
            CBitmap* b = load(id);
            auto* k = new CAnimKnobM(place(x, y, b, 63), nullptr, 0, 63, b->getHeight() / 63, b);
            k->setValue(v);
            frame->addView(k);
        };
        knob(16, 24, 301, 0.f);
        knob(73, 24, 301, 0.5f);
        knob(130, 24, 302, 0.8f);
        CBitmap* sw = load(104);
        auto* hs = new CHorizontalSwitch(place(12, 70, sw, 5), nullptr, 0, 5, sw->getHeight() / 5, 5, sw);
        hs->setValue(0.5f);
        frame->addView(hs);
        CBitmap* on = load(409);
        auto* b = new COnOffButton(place(16, 100, on, 2), nullptr, 0, on);
        b->setValue(1.f);
        frame->addView(b);
        CBitmap* ext = load(439);
        // The image is a strip of four frames, so a quarter of its height is one frame. The
        // button's width comes from 45 scaled units, not from the image.
        CCoord h = int(ext->getHeight() * 0.25);
        frame->addView(new CKickButtonExt(CRect(int(70 * s), int(100 * s), int(70 * s) + int(45 * s), int(100 * s) + h), nullptr, 0, h, ext));
        // The display gets its cells through addGlyphCell of this panel. It is kept in a member
        // because, unlike the controls, it is not added to the frame.
        display = new CSymbolDisplay(this, 201, 8, 16, 130, float(s));
        display->setText("Chorus_2", 0);
        auto* w = new CWaveDisplay(CRect(int(16 * s), int(150 * s), int(180 * s), int(200 * s)), bg, float(s), theme);
        // One sample per pixel of width; the loop below fills them with a single sine cycle of
        // height 0.4.
        std::vector<float> samples(size_t(w->getWidth()));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(0.4 * std::sin(6.283185 * double(i) / double(samples.size())));
        w->setSamples(samples.data(), samples.size(), 0.25f, CWaveDisplay::kCentred, true);
        frame->addView(w);
    }
    ~Panel() override {
        // The display goes first, while the cells it uses are still in the frame. Then the frame
        // is released, and last the panel's own bitmap references.
        delete display;
        frame->forget();
        for (auto* b : loaded) b->forget();
    }
    // x and y are taken as pixels, since the display was already given the scale. The image stacks
    // 94 frames, so a cell is a 94th of its height. Each call loads the bitmap again and adds an
    // entry to loaded.
    CMovieBitmap* addGlyphCell(int32_t id, CCoord x, CCoord y) override {
        CBitmap* b = load(id);
        auto* c = new CMovieBitmap(CRect(x, y, x + b->getWidth(), y + int(b->getHeight() / 94)), nullptr, 0, 94, int(b->getHeight() / 94), b);
        frame->addView(c);
        return c;
    }
    CFrame* frame;

private:
    CBitmap* load(int id) {
        auto* b = new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, si)));
        loaded.push_back(b);
        return b;
    }
    // Just the corner is scaled. The size comes from the image, which is already the one for this
    // scale, with its height divided down to one frame.
    CRect place(double x, double y, CBitmap* b, int frames) {
        return CRect(int(x * s), int(y * s), int(x * s) + b->getWidth(), int(y * s) + int(b->getHeight() / frames));
    }
    int theme, si;
    double s;
    std::vector<CBitmap*> loaded;
    CSymbolDisplay* display = nullptr;
};

}  // namespace

TEST(GoldenImage, ChorusPanelMatchesItsGoldenImages) {
    ASSERT_TRUE(LibraryImages::registerWithToolkit());
    ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    // The null test comes first because a string cannot be built from a null pointer. Any value
    // other than exactly 1 leaves the comparison on.
    const bool regenerate = getenv("ZELVO_REGENERATE_GOLDEN") && std::string(getenv("ZELVO_REGENERATE_GOLDEN")) == "1";
    struct Case { int theme; int si; };
    for (const Case c : {Case{0, 1}, Case{3, 2}}) {
        Panel panel(c.theme, c.si);
        std::string golden = std::string(ZELVO_TEST_DATA) + "/gui/chorus_t" + std::to_string(c.theme) + "_s" + std::to_string(c.si) + ".png";
        if (regenerate) {
            ASSERT_TRUE(panel.frame->renderToPng(golden));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; run with ZELVO_REGENERATE_GOLDEN=1";
        CBitmap* want = CBitmap::fromPngFile(golden);
        CBitmap* got = panel.frame->renderToBitmap();
        // Text rendering may move an edge by a shade; the picture may not change.
        EXPECT_LT(mismatch(got, want, 24), 0.002) << golden;
        // EXPECT_LT does not stop the test, so the picture that was drawn can still be written out
        // for a look beside the golden one.
        if (HasFailure()) panel.frame->renderToPng(zelvo::test::screenshotPath("chorus_actual.png").string());
        got->forget();
        want->forget();
    }
}

// Shows that the limits of the golden test are tight enough: with the same 24 and 0.002, one knob
// turned from 0.5 to 1 must count as a change. Both panels use theme 0, so no theme file is loaded
// here.
TEST(GoldenImage, TheComparisonNoticesAChangedControl) {
    ASSERT_TRUE(LibraryImages::registerWithToolkit());
    Panel a(0, 1), b(0, 1);
    CBitmap* first = a.frame->renderToBitmap();
    // Turn one knob of the second panel.
    static_cast<CControl*>(b.frame->getView(1))->setValue(1.f);
    CBitmap* second = b.frame->renderToBitmap();
    EXPECT_GT(mismatch(first, second, 24), 0.002);
    first->forget();
    second->forget();
}
