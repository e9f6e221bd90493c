/*
 * Drives small custom controls through a real CFrame: mouse and key events go in at the frame, and
 * the results are read back as drawn pixels or as the values a Recorder collected. Each test
 * builds its own frame, and views added to it are released with it. Bitmaps are counted
 * separately, so a test that makes one gives up its own reference with forget.
 */
#include <gtest/gtest.h>

#include "support/GuiTestUtil.h"
#include "editor/controls/CAnimKnobM.h"
#include "editor/controls/CBitmapView.h"
#include "editor/controls/CKickButtonExt.h"
#include "editor/controls/IconView.h"
#include "editor/controls/InvisibleKickButton.h"

using namespace guitest;

namespace {
// Listed in the order in which the strip stacks its pictures, and far enough apart in color that
// near cannot mix them up.
const CColor kNormal{200, 0, 0, 255}, kPressed{0, 200, 0, 255}, kDisabled{0, 0, 200, 255}, kHover{200, 200, 0, 255};
}

TEST(CKickButtonExt, ShowsPressedWhileDownHoverAfterAndDisabledOverHover) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 100, 60));
    CBitmap* s = strip(20, 10, {kNormal, kPressed, kDisabled, kHover});
    auto* b = new CKickButtonExt(CRect(10, 10, 30, 20), &rec, 1, 10, s);
    frame->addView(b);
    EXPECT_TRUE(near(pixelAt(frame, 15, 15), kNormal));
    CPoint in(15, 15);
    frame->onMouseMoved(in, CButtonState());
    EXPECT_TRUE(b->isHovering());
    EXPECT_TRUE(near(pixelAt(frame, 15, 15), kHover));
    frame->onMouseDown(in, CButtonState(kLButton));
    EXPECT_TRUE(near(pixelAt(frame, 15, 15), kPressed)) << "pressed wins over hover";
    frame->onMouseUp(in, CButtonState());
    EXPECT_TRUE(near(pixelAt(frame, 15, 15), kHover)) << "hover again after release";
    // One click sends two values, 1 on the press and 0 on the release.
    EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f}));
    // The mouse is still over the button, so this also shows that the disabled picture wins over
    // hover.
    b->setMouseEnabled(false);
    EXPECT_TRUE(near(pixelAt(frame, 15, 15), kDisabled));
    CPoint out(80, 50);
    frame->onMouseMoved(out, CButtonState());
    s->forget();
    frame->forget();
}

TEST(CAnimKnobM, KeysChangeNothingAndAreNotPassedOn) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* k = new CAnimKnobM(CRect(0, 0, 20, 20), nullptr, 1, 3, 20, nullptr);
    // A value away from both ends, so that a key step in either direction would show.
    k->setValue(0.3f);
    frame->addView(k);
    // Keys go to the focus view; without this the knob would not be asked at all.
    frame->setFocusView(k);
    for (uint8_t key : {VKEY_UP, VKEY_DOWN, VKEY_LEFT, VKEY_RIGHT}) {
        VstKeyCode code{0, key, 0};
        EXPECT_EQ(frame->onKeyDown(code), 0);
    }
    EXPECT_FLOAT_EQ(k->getValue(), 0.3f);
    frame->forget();
}

TEST(CBitmapView, FrameWidthInsetsThePictureAndStrokesTheEdge) {
    auto* frame = new CFrame(CRect(0, 0, 40, 40));
    frame->setBackgroundColor(CColor{0, 0, 0, 255});
    CBitmap* pic = strip(40, 40, {CColor{0, 200, 0, 255}});
    auto* v = new CBitmapView(CRect(10, 10, 30, 30));
    v->setBackground(pic);
    v->setFrameWidth(1);
    v->setFrameColor(CColor{255, 255, 255, 255});
    frame->addView(v);
    EXPECT_TRUE(near(pixelAt(frame, 10, 20), CColor{255, 255, 255, 255})) << "frame on the edge";
    EXPECT_TRUE(near(pixelAt(frame, 11, 20), CColor{0, 0, 0, 255})) << "gap between frame and picture";
    // The view covers pixels 10 to 29. A frame of 1 takes the edge, one pixel stays empty, and the
    // picture fills 12 to 27.
    EXPECT_TRUE(near(pixelAt(frame, 12, 20), CColor{0, 200, 0, 255})) << "picture inset by 2";
    EXPECT_TRUE(near(pixelAt(frame, 27, 20), CColor{0, 200, 0, 255}));
    EXPECT_TRUE(near(pixelAt(frame, 28, 20), CColor{0, 0, 0, 255}));
    v->setFrameWidth(0);
    EXPECT_TRUE(near(pixelAt(frame, 10, 20), CColor{0, 200, 0, 255})) << "no frame: the picture covers the view";
    CColor c;
    v->getFrameColor(c);
    // The color is kept even while a width of 0 hides the frame.
    EXPECT_EQ(c, (CColor{255, 255, 255, 255}));
    pic->forget();
    frame->forget();
}

TEST(IconView, ShowsItsPartOfTheBitmapAndLetsClicksThrough) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 40, 40));
    auto* below = new InvisibleKickButton(CRect(0, 0, 40, 40), &rec);
    // Added before the icon, so it lies underneath and gets the click only if the icon lets it
    // pass.
    frame->addView(below);
    CBitmap* sheet = strip(10, 10, {CColor{255, 0, 0, 255}, CColor{0, 0, 255, 255}});
    // The offset (0, 10) skips the red picture and shows the blue one below it.
    auto* icon = new IconView(CRect(5, 5, 15, 15), CPoint(0, 10), sheet);
    frame->addView(icon);
    EXPECT_TRUE(near(pixelAt(frame, 10, 10), CColor{0, 0, 255, 255}));
    EXPECT_TRUE(icon->isTypeOf("IconView"));
    CPoint p(10, 10);
    frame->onMouseDown(p, CButtonState(kLButton));
    frame->onMouseUp(p, CButtonState());
    EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f})) << "the invisible button below took the click";
    // The constructor was given no tag, so 19 is the button's default.
    EXPECT_EQ(below->getTag(), 19);
    sheet->forget();
    frame->forget();
}
