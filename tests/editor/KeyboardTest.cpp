// The on-screen keyboard: notes on press, glide and release as FromUI type 252 messages, the hit
// rules (extensions, gaps, the top C), hover veil and label, and the key rectangles against the
// keyboard image at every scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DialogTestRig.h"
#include "core/UIMessages.h"
#include "editor/controls/MIDIKeyboard.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/ResourceModule.h"

using namespace edtest;

namespace {

struct KeyboardRig : DialogRig {
    MIDIKeyboard* keyboard = nullptr;
    CTextLabel* label = nullptr;
    explicit KeyboardRig(int32_t si = 1) : DialogRig(si) {
        CBitmap* image = effect.getBitmap(912);
        CRect r(int(585 * scale), int(380 * scale), int(894 * scale), int(442 * scale));
        keyboard = new MIDIKeyboard(&effect, r, image);
        frame->addView(keyboard);
        label = new CTextLabel(r, "Click to play");
        frame->addView(label);
        keyboard->setHoverLabel(label);
    }
    const MIDIKeyboard::Key& key(int32_t note) const { return keyboard->getKeys()[size_t(note - 36)]; }
    // A point well inside the key's first rectangle.
    CPoint inside(int32_t note, size_t rect = 0) const {
        const CRect& r = key(note).rects[rect];
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void down(CPoint p, int32_t buttons = kLButton) { keyboard->onMouseDown(p, CButtonState(buttons)); }
    void move(CPoint p, int32_t buttons = kLButton) { keyboard->onMouseMoved(p, CButtonState(buttons)); }
    void up(CPoint p) { keyboard->onMouseUp(p, CButtonState(kLButton)); }
    // "note/velocity" for every message sent, then forgets them.
    std::string notes() {
        std::string s;
        for (const FromUIMessage& m : effect.toPlugin) {
            EXPECT_EQ(m.type, FromUIType::Note);
            s += (s.empty() ? "" : " ") + std::to_string(m.index) + "/" + std::to_string(int(m.value));
        }
        effect.toPlugin.clear();
        return s;
    }
};

TEST(Keyboard, ClickPlaysTheKeyAndReleaseEndsIt) {
    KeyboardRig rig;
    ASSERT_EQ(rig.keyboard->getKeys().size(), 37u);
    EXPECT_EQ(rig.keyboard->getKeys().front().note, 36);
    EXPECT_EQ(rig.keyboard->getKeys().back().note, 72);
    rig.down(rig.inside(36, 1));
    EXPECT_EQ(rig.notes(), "36/127");
    EXPECT_TRUE(rig.key(36).pressed);
    rig.up(rig.inside(36, 1));
    EXPECT_EQ(rig.notes(), "36/0");
    EXPECT_FALSE(rig.key(36).pressed);
    // Through the frame as a user's click.
    rig.click(rig.inside(61));
    EXPECT_EQ(rig.notes(), "61/127 61/0");
}

TEST(Keyboard, DraggingGlidesFromKeyToKey) {
    KeyboardRig rig;
    rig.down(rig.inside(36, 1));
    rig.move(rig.inside(38, 1));
    EXPECT_EQ(rig.notes(), "36/127 36/0 38/127");
    CPoint p = rig.inside(38, 1);
    p.y += 2;
    rig.move(p);  // within D
    EXPECT_EQ(rig.notes(), "");
    rig.move(CPoint(p.x, p.y + 200));  // off the keys
    EXPECT_EQ(rig.notes(), "38/0");
    rig.move(rig.inside(40));  // back on E
    EXPECT_EQ(rig.notes(), "40/127");
    rig.up(rig.inside(40));
    EXPECT_EQ(rig.notes(), "40/0");
    rig.move(rig.inside(41), 0);  // moves without the button play nothing
    EXPECT_EQ(rig.notes(), "");
}

TEST(Keyboard, HitRules) {
    KeyboardRig rig;
    // The right button plays nothing.
    rig.down(rig.inside(36, 1), kRButton);
    EXPECT_EQ(rig.notes(), "");
    // A press beside the keys plays nothing, a later move onto a key plays it.
    const CRect& v = rig.keyboard->getViewSize();
    rig.down(CPoint(v.left + 1, v.bottom - 1));
    EXPECT_EQ(rig.notes(), "");
    rig.move(rig.inside(43));
    EXPECT_EQ(rig.notes(), "43/127");
    rig.up(rig.inside(43));
    rig.notes();
    // The extension: one pixel right of a key's rectangle still hits it; the top C has none.
    const CRect& c3 = rig.key(60).rects[1];
    rig.down(CPoint(c3.right, c3.bottom - 2));
    EXPECT_EQ(rig.notes(), "60/127");
    rig.up(CPoint());
    rig.notes();
    const CRect& top = rig.key(72).rects[1];
    rig.down(CPoint(top.right, top.top + 5));
    EXPECT_EQ(rig.notes(), "");
    rig.down(CPoint(top.right - 1, top.top + 5));
    EXPECT_EQ(rig.notes(), "72/127");
    rig.up(CPoint());
    EXPECT_EQ(rig.notes(), "72/0");
}

TEST(Keyboard, HoverLightensTheVeilAndHidesTheLabelText) {
    KeyboardRig rig;
    CPoint p = rig.inside(50);
    EXPECT_EQ(rig.keyboard->getVeilAlpha(), MIDIKeyboard::kVeilIdle);
    rig.keyboard->onMouseEntered(p, CButtonState());
    EXPECT_EQ(rig.keyboard->getVeilAlpha(), MIDIKeyboard::kVeilHover);
    EXPECT_LT(MIDIKeyboard::kVeilHover, MIDIKeyboard::kVeilIdle);
    EXPECT_FALSE(rig.label->isTextVisible());
    rig.keyboard->onMouseExited(p, CButtonState());
    EXPECT_EQ(rig.keyboard->getVeilAlpha(), MIDIKeyboard::kVeilIdle);
    EXPECT_TRUE(rig.label->isTextVisible());
}

// Every key lies on the image: the view is the image's size, the keys stay inside it (the top C
// may reach one pixel beyond, as its shape says), and each white key's lower part begins exactly
// where the image's does, with the gap just left of it; the black keys are not drawn white. The
// image is drawn from source x 2 at view x left + 1, so view x maps to image x - left + 1.
TEST(Keyboard, KeyGeometryMatchesTheImageAtEveryScale) {
    for (int32_t si : {1, 2, 3}) {
        KeyboardRig rig(si);
        EXPECT_EQ(rig.keyboard->getScaleIndex(), si);
        CBitmap* image = rig.effect.getBitmap(912);
        const CRect& v = rig.keyboard->getViewSize();
        EXPECT_NEAR(image->getWidth(), v.getWidth(), 1) << "scale index " << si;
        EXPECT_NEAR(image->getHeight(), v.getHeight(), 1) << "scale index " << si;
        auto pixel = [&](CCoord x, CCoord y) { return image->getPixel(int(x - v.left + 1), int(y - v.top)); };
        const CRect& topBody = rig.key(72).rects[1];
        const CColor white = pixel((topBody.left + topBody.right) / 2, (topBody.top + topBody.bottom) / 2);
        for (const MIDIKeyboard::Key& k : rig.keyboard->getKeys()) {
            for (const CRect& r : k.rects) {
                EXPECT_GE(r.left, v.left) << "note " << k.note << " scale index " << si;
                EXPECT_LE(r.right, v.right + 1) << "note " << k.note << " scale index " << si;
                EXPECT_GE(r.top, v.top);
                EXPECT_LE(r.bottom, v.bottom);
            }
            if (k.shape == 1) {
                const CRect& r = k.rects[0];
                EXPECT_FALSE(near(pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), white, 4)) << "note " << k.note;
                continue;
            }
            if (k.note == 72) continue;
            // The lower part: the rectangle that reaches furthest left.
            CRect low = k.rects[0];
            for (const CRect& r : k.rects) if (r.getHeight() > 2 && r.left < low.left) low = r;
            CCoord y = low.bottom - 3;
            EXPECT_TRUE(near(pixel(low.left, y), white, 4)) << "note " << k.note << " scale index " << si;
            if (k.note != 36) {
                EXPECT_FALSE(near(pixel(low.left - 1, y), white, 4)) << "note " << k.note << " scale index " << si;
            }
        }
    }
}

// WCAG 2 relative luminance and contrast ratio of two colours.
double luminance(const CColor& c) {
    auto lin = [](uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
}
double contrast(const CColor& a, const CColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The veil's colour blended over a key's colour at the veil's alpha, as the keyboard draws it.
CColor veiled(const CColor& key, int alpha) {
    auto mixOne = [&](uint8_t veil, uint8_t k) { return uint8_t(std::lround((alpha * veil + (255 - alpha) * k) / 255.0)); };
    return CColor{mixOne(9, key.red), mixOne(15, key.green), mixOne(23, key.blue), 255};
}

// The keys under the veil, in every theme at every scale: at rest the veil is 245 dark, under the
// mouse 200, and then white and black keys differ as much as that veil lets any two colours differ
// (those of pure white and pure black keys under it). No white key carries a mark: each one's
// lower part is one even colour, at rest and under the mouse.
TEST(Keyboard, UnderTheMouseWhiteAndBlackKeysDifferAsMuchAsTheVeilAllows) {
    ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    const double best = contrast(veiled(CColor{255, 255, 255, 255}, 200), veiled(CColor{0, 0, 0, 255}, 200));
    for (int32_t si : {1, 2, 3})
        for (int32_t theme = 0; theme < 5; ++theme) {
            const std::string where = "scale index " + std::to_string(si) + ", theme " + std::to_string(theme);
            KeyboardRig rig(si);
            rig.label->setVisible(false);  // the keys alone
            rig.effect.theme = theme;
            // The image the editor takes for this theme.
            auto* image = new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(912, theme), BitmapIds::resourceId(912, theme, si)));
            ASSERT_TRUE(image->isLoaded()) << where;
            rig.keyboard->setBackground(image);
            image->forget();
            // The lower part of a white key, its widest rectangle, less a margin for its edges.
            auto lower = [&](int32_t note) {
                CRect low = rig.key(note).rects[0];
                for (const CRect& r : rig.key(note).rects)
                    if (r.getWidth() > low.getWidth()) low = r;
                return CRect(low.left + 2, low.top + 2, low.right - 2, low.bottom - 2);
            };
            for (const bool hovered : {false, true}) {
                const std::string state = where + (hovered ? ", under the mouse" : ", at rest");
                if (hovered) {
                    CPoint over = rig.inside(50);
                    rig.keyboard->onMouseEntered(over, CButtonState());
                }
                EXPECT_EQ(rig.keyboard->getVeilAlpha(), hovered ? 200 : 245) << state;
                CBitmap* shot = rig.frame->renderToBitmap();
                auto at = [&](CCoord x, CCoord y) { return shot->getPixel(int(x), int(y)); };
                const CRect d = lower(38);  // D, between two black keys
                const CColor white = at(d.left, d.top);
                const CColor black = at(rig.inside(37).x, rig.inside(37).y);
                EXPECT_GT(luminance(white), luminance(black)) << state;
                if (hovered) {
                    EXPECT_GE(contrast(white, black), 0.97 * best) << state;
                }
                for (int32_t note = 36; note < 72; ++note) {
                    if (rig.key(note).shape == 1) continue;
                    const CRect low = lower(note);
                    int marked = 0;
                    for (CCoord y = low.top; y < low.bottom; ++y)
                        for (CCoord x = low.left; x < low.right; ++x) marked += near(at(x, y), white, 2) ? 0 : 1;
                    EXPECT_EQ(marked, 0) << state << ": note " << note << " is marked";
                }
                if (theme == 0 || theme == 4)
                    rig.png("keyboard_theme" + std::to_string(theme) + "_si" + std::to_string(si) + (hovered ? "_hover.png" : "_rest.png"));
                shot->forget();
            }
        }
}

TEST(Keyboard, RendersWithAPressedKey) {
    KeyboardRig rig(2);
    CPoint over = rig.inside(49);
    rig.keyboard->onMouseEntered(over, CButtonState());
    rig.down(rig.inside(49));
    CBitmap* shot = rig.frame->renderToBitmap();
    CColor lit = shot->getPixel(int(rig.inside(49).x), int(rig.inside(49).y));
    shot->forget();
    EXPECT_TRUE(near(lit, CColor{198, 212, 224, 255}, 3));
    rig.png("keyboard_scale1.5.png");
}

}  // namespace
