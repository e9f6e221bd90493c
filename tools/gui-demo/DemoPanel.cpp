/*
 * Builds a fixed mock-up of the editor out of themed images and keeps a few parts of it moving.
 * The constructor does all the placing through small lambdas that take positions at 100 percent,
 * get the image from the bitmap cache and add the control to the frame or to a section. Symbol
 * displays come back through addGlyphCell for their cells, which land in the container last stored
 * in cellParent. Afterwards valueChanged reacts to the user and tick drives the wave and the
 * meters.
 */
#include "tools/gui-demo/DemoPanel.h"

#include <cmath>

#include "editor/BitmapIds.h"
#include "editor/controls/CAnimKnobM.h"
#include "editor/controls/CBitmapView.h"
#include "editor/controls/CKickButtonExt.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/IconView.h"
#include "editor/controls/InvisibleKickButton.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CCheckBox.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/gui/CSlider.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CVuMeter.h"

namespace {
constexpr double kPerf = 112;  // the performance panel is shown: panels start 112 pixels right
}

// Positions are written at 100 percent and multiplied by s, while image sizes are used as they are
// because each image is loaded for the chosen scale. Controls that report changes get this panel
// as listener, so no events may reach them once the panel is deleted. A missing image gives a null
// bitmap and a size of 0, never a stop, which is why sizes taken from an image are guarded.
DemoPanel::DemoPanel(CFrame* f, int th, int si) : frame(f), theme(th), scaleIndex(si), s(BitmapIds::scaleFactor(si)) {
    frame->setBackground(bitmap(28));
    // The frames of a knob image are stacked vertically, so one frame is the image height divided
    // by the count. The count passed in has to match the image, or the knob would show slices of
    // two neighbouring frames.
    auto knobAt = [&](CViewContainer* into, double x, double y, int id, int frames, int tag) {
        CBitmap* b = bitmap(id);
        auto* k = new CAnimKnobM(atBitmap(x, y, id, frames), this, tag, frames, b ? b->getHeight() / frames : 0, b);
        k->setLinearDrag();
        k->setZoomFactor(50);
        k->setDefaultValue(0.5f);
        // Spreads the knobs over different positions that are the same on each run, from 0.2 to
        // 0.74. Tag 100 gives 3700 % 10 = 0 and so 0.2; tag 101 gives 3737 % 10 = 7 and so 0.62.
        k->setValue(0.2f + 0.6f * float((tag * 37) % 10) / 10.f);
        return add(into, k);
    };
    // These are indicators only: no listener, tag 0 and no mouse, so they never add to the change
    // count.
    auto movie = [&](CViewContainer* into, double x, double y, int id, int frames, float v) {
        CBitmap* b = bitmap(id);
        auto* m = add(into, new CMovieBitmap(atBitmap(x, y, id, frames), nullptr, 0, frames, b ? b->getHeight() / frames : 0, b));
        m->setMouseEnabled(false);
        m->setValue(v);
        return m;
    };
    auto onOff = [&](CViewContainer* into, double x, double y, int id, int tag, bool on) {
        auto* b = add(into, new COnOffButton(atBitmap(x, y, id, 2), this, tag, bitmap(id)));
        b->setValue(on ? 1.f : 0.f);
        return b;
    };
    auto kick = [&](CViewContainer* into, double x, double y, int id, int tag) {
        CBitmap* b = bitmap(id);
        return add(into, new CKickButton(atBitmap(x, y, id, 2), this, tag, b ? int(b->getHeight()) / 2 : 0, b));
    };
    // The container takes the size of its background image, and the controls put into it use
    // coordinates relative to its corner, not to the frame. Only the origin is scaled here.
    auto section = [&](double x, double y, int id) {
        CBitmap* b = bitmap(id);
        auto* c = new CViewContainer(CRect(int(x * s), int(y * s), int(x * s) + (b ? b->getWidth() : 0), int(y * s) + (b ? b->getHeight() : 0)));
        c->setBackground(b);
        frame->addView(c);
        return c;
    };
    auto display = [&](CViewContainer* into, int id, int cells, double x, double y, const char* text, bool right = false) {
        // Has to be set before the display is created, since the display gets this panel as its
        // host and addGlyphCell reads cellParent to choose the container.
        cellParent = into;
        auto* d = new CSymbolDisplay(this, id, cells, x, y, float(s));
        d->setText(text, right ? 1 : 0);
        // The display itself is not added to any container, only its cells are, so the panel keeps
        // the pointer and deletes it in the destructor.
        displays.push_back(d);
        return d;
    };
    // Labels keep their own reference to a font.
    auto setFont = [&](CTextLabel* label, double px) {
        // px is the size at 100 percent; 12 becomes 18 at 150 percent.
        auto* f = new CFontDesc("Arial", px * s);
        label->setFont(f);
        f->forget();
    };

    // Performance panel.
    knobAt(frame, 14, 54, 310, 63, 100);
    knobAt(frame, 14, 111, 310, 63, 101);
    movie(frame, 98, 74, 601, 2, 1.f);
    movie(frame, 98, 131, 601, 2, 0.f);
    {
        CBitmap* b = bitmap(401);
        auto* r = add(frame, new CRockerSwitch(atBitmap(23, 349, 401, 3), this, 102, b ? b->getHeight() / 3 : 0, b));
        r->setWheelOff(true);
        CBitmap* u = bitmap(439);
        // One button state is a quarter of the image height, cut to whole pixels. The same value
        // serves as view height and as frame height, so the two cannot drift apart.
        CCoord uh = u ? int(u->getHeight() * 0.25) : 0;
        add(frame, new CKickButtonExt(CRect(int(13 * s), int(25 * s), int(13 * s) + int(45 * s), int(25 * s) + uh), this, 103, uh, u));
        // Uses the same image as the button before it, but starts 45 pixels further right (at 100
        // percent). The offset and the button width are cut the same way, both 67 at 150 percent,
        // so this picture begins exactly where the other one ends.
        auto* redo = add(frame, new CKickButtonExt(CRect(int(62 * s), int(25 * s), int(62 * s) + int(45 * s), int(25 * s) + uh), this, 104, uh, u,
                                                    CPoint(int(45 * s), 0)));
        redo->setMouseEnabled(false);
    }
    knobAt(frame, 22, 426, 309, 63, 105);
    knobAt(frame, 68, 426, 309, 63, 106);

    // Top bar.
    {
        auto* preset = add(frame, new COptionMenu(atBitmap(130, 15, 706, 1), this, 200, bitmap(706), nullptr, COptionMenu::kCheckStyle));
        preset->setStyle(kNoFrame | kNoTextStyle);
        for (const char* p : {"Init", "Glass Pad", "Sub Bass"}) preset->addEntry(p);
        // The submenu is filled first and then handed to the preset menu; the panel keeps no
        // pointer to it.
        auto* more = new COptionMenu();
        more->addEntry("Warm Lead");
        more->addEntry("Bright Lead");
        preset->addSeparator();
        preset->addEntry(more, "Leads");
        // Entries count from 0, so 1 is Glass Pad. The text of the display next to it is set
        // separately, and valueChanged does not carry a menu choice over, so the two literals have
        // to be kept in step.
        preset->setCurrent(1, false);
        display(frame, 201, 16, 134, 19, "Glass_Pad");
        onOff(frame, 290, 16, 412, 201, true);
        CBitmap* rb = bitmap(413);
        add(frame, new CRockerSwitch(atBitmap(334, 16, 413, 3), this, 202, rb ? rb->getHeight() / 3 : 0, rb));
        kick(frame, 378, 16, 414, 203);
        onOff(frame, 422, 16, 415, 204, false);
        onOff(frame, 470, 16, 440, 205, false);
        auto* mainMenu = add(frame, new COptionMenu(atBitmap(504, 15, 707, 1), this, 206, bitmap(707)));
        mainMenu->setStyle(kNoTextStyle);
        mainMenu->addEntry("Preferences...");
        auto* sizeMenu = new COptionMenu();
        for (const char* z : {"100%", "150%", "200%"}) sizeMenu->addEntry(z);
        mainMenu->addEntry(sizeMenu, "Size");
        auto* mode = add(frame, new COptionMenu(atBitmap(532, 16, 705, 1), this, 207, bitmap(705)));
        mode->setStyle(kNoTextStyle);
        // Four entries at two per column make two columns, mono and poly.
        mode->setNbItemsPerColumn(2);
        for (const char* m : {"mono_1", "mono_2", "poly_1", "poly_2"}) mode->addEntry(m);
        display(frame, 201, 8, 536, 19, "poly_1");
        CBitmap* vu = bitmap(603);
        // The meters stand 8 pixels apart at 100 percent. The values set here last only until the
        // tick(0) further down, which sets both again.
        for (int i = 0; i < 2; ++i) {
            meters[i] = add(frame, new CVuMeter(atBitmap(618 + 8 * i, 10, 603, 2), vu, vu, 8));
            meters[i]->setDecreaseStepValue(1.f);
            meters[i]->setValue(i ? 0.55f : 0.8f);
        }
        auto* edit = add(frame, new CTextEdit(at(640, 16, 110, 18), this, 208, "Author name"));
        edit->setMaxLength(24);
        edit->setImmediateTextChange(true);
        setFont(edit, 12);
        edit->setBackColor(CColor{22, 26, 32, 255});
        edit->setFrameColor(CColor{52, 60, 74, 255});
        edit->setTextInset(CPoint(5 * s, 1 * s));
        auto* tb = add(frame, new CTextButton(at(756, 16, 56, 18), this, 209, "Store"));
        setFont(tb, 11);
        // The height is a sixth of the image, one of its stacked states, while the width is fixed
        // at 70 pixels to leave room for the label. The repeated bitmap calls cost only a cache
        // lookup after the first.
        auto* cb = add(frame, new CCheckBox(CRect(int(818 * s), int(16 * s), int(888 * s), int(16 * s) + (bitmap(907) ? bitmap(907)->getHeight() / 6 : 0)), this, 210, "Sync", bitmap(907)));
        setFont(cb, 11);
        cb->setValue(1.f);
        // Has no image to take a size from, so its rectangle is given in full.
        add(frame, new InvisibleKickButton(at(898, 6, 112, 38), this));
    }

    // Oscillator selector, copy and paste.
    {
        CBitmap* b = bitmap(101);
        add(frame, new CHorizontalSwitch(atBitmap(17 + kPerf, 53, 101, 4), this, 300, 4, b ? b->getHeight() / 4 : 0, 4, b))->setValue(0.f);
        kick(frame, 159 + kPerf, 54, 402, 301);
        kick(frame, 202 + kPerf, 54, 403, 302);
    }

    // Oscillator panel.
    {
        CViewContainer* osc = section(11 + kPerf, 72, 2);
        // Kept because valueChanged compares against it and mainKnob hands it out.
        knob = knobAt(osc, 20, 60, 302, 63, 400);
        // Replaces the spread value from knobAt with the centre, which valueChanged maps to 0.
        knob->setValue(0.5f);
        knobAt(osc, 77, 60, 301, 63, 401);
        knobAt(osc, 134, 60, 301, 63, 402);
        knobAt(osc, 191, 60, 301, 63, 403);
        knobAt(osc, 248, 60, 302, 63, 404);
        // This image is divided into 64 frames where the neighbouring knobs have 63.
        knobAt(osc, 305, 60, 304, 64, 405);
        auto* type = add(osc, new COptionMenu(atBitmap(15, 26, 701, 1), this, 406, bitmap(701), nullptr, COptionMenu::kCheckStyle));
        type->setStyle(kNoTextStyle);
        for (const char* m : {"Classic", "Noise", "FM", "AMSync", "SawPwm", "HardFM", "Vowel"}) type->addEntry(m);
        type->setCurrent(0);
        display(osc, 201, 8, 20, 30, "Classic");
        CBitmap* ov = bitmap(702);
        // A knob with a single frame: the whole image is the frame, so dragging changes the value
        // but not the picture.
        auto* over = add(osc, new CAnimKnobM(atBitmap(100, 26, 702, 1), this, 407, 1, ov ? ov->getHeight() : 0, ov));
        over->setLinearDrag();
        onOff(osc, 300, 190, 422, 408, true);
        onOff(osc, 340, 190, 404, 409, false);
        onOff(osc, 380, 190, 405, 410, true);
        CBitmap* rb = bitmap(401);
        add(osc, new CRockerSwitch(atBitmap(430, 190, 401, 3), this, 411, rb ? rb->getHeight() / 3 : 0, rb));
        valueDisplay = display(osc, 201, 3, 20, 190, "", true);
        // A starting number; the first change of the knob overwrites it.
        valueDisplay->setSignedNumber(12);
        display(osc, 201, 2, 60, 190, "", true)->setSignedNumber(-3);
        movie(osc, 100, 192, 601, 2, 1.f);
        wave = add(osc, new CWaveDisplay(at(80, 115, 77, 41), bitmap(2), float(s), theme));
        // Fills the wave before anything is drawn. An offscreen render never calls tick, so
        // without this the wave would have no samples there. It has to come after the wave and the
        // meters are created, because tick skips those that are still null.
        tick(0);
    }

    // Mixer: level knobs with their activity lights and switches.
    for (int i = 0; i < 4; ++i) {
        // The four columns start at 385 and are 57 pixels apart: 385, 442, 499 and 556.
        double x = 253 + kPerf + 20 + 57 * i;
        knobAt(frame, x, 56, 301, 63, 500 + i);
        // The values 0, 0.5 and 1 show all three frames of the light side by side; the last two
        // channels share 1.
        movie(frame, x + 38, 58, 602, 3, i == 0 ? 0.f : i == 1 ? 0.5f : 1.f);
        onOff(frame, x, 94, i ? 423 : 424, 510 + i, i % 2 == 0);
    }

    // Filter.
    {
        CViewContainer* flt = section(517 + kPerf, 45, 22);
        knobAt(flt, 16, 69, 301, 63, 600);
        knobAt(flt, 73, 69, 301, 63, 601);
        knobAt(flt, 130, 66, 303, 63, 602);
        knobAt(flt, 16, 141, 301, 63, 603);
        knobAt(flt, 73, 141, 301, 63, 604);
        knobAt(flt, 130, 141, 302, 63, 605);
        display(flt, 201, 8, 20, 30, "acido");
        onOff(flt, 100, 22, 411, 606, false);
        onOff(flt, 144, 22, 410, 607, true);
        // Shows a 64 by 23 window of a larger image, starting 1006 pixels from its left edge at
        // 100 percent.
        add(flt, new IconView(at(16, 200, 64, 23), CPoint(int(1006 * s), 0), bitmap(905)));
        auto* bv = add(flt, new CBitmapView(at(90, 196, 30, 30)));
        bv->setBackground(bitmap(910));
        bv->setFrameWidth(1);
        bv->setFrameColor(CColor{49, 56, 66, 255});
        auto* label = add(flt, new CTextLabel(at(16, 228, 150, 16), "Filter ready"));
        setFont(label, 10);
        // Without background and frame only the text is left over the section's image.
        label->setTransparency(true);
        label->setStyle(kNoFrame);
        label->setHoriAlign(kLeftText);
    }

    // Effect selector and the chorus panel.
    {
        CBitmap* b = bitmap(104);
        // With five positions the values step by 0.25, so 0.5 is the third.
        add(frame, new CHorizontalSwitch(atBitmap(719 + kPerf, 45, 104, 5), this, 700, 5, b ? b->getHeight() / 5 : 0, 5, b))->setValue(0.5f);
        for (int i = 0; i < 5; ++i) onOff(frame, 721 + kPerf + 34 * i, 65, 432, 710 + i, i != 3);
        CViewContainer* chr = section(709 + kPerf, 80, 18);
        knobAt(chr, 16, 24, 301, 63, 720);
        knobAt(chr, 130, 24, 302, 63, 721);
        // The two rows take tags 722 to 724 and 725 to 727, and the menu below follows with 728.
        // Tags stay distinct only as long as the loop counts fit these gaps.
        for (int i = 0; i < 3; ++i) knobAt(chr, 16 + 57 * i, 89, 301, 63, 722 + i);
        for (int i = 0; i < 3; ++i) knobAt(chr, 16 + 57 * i, 154, 301, 63, 725 + i);
        auto* m = add(chr, new COptionMenu(atBitmap(78, 35, 704, 1), this, 728, bitmap(704)));
        m->setStyle(kNoTextStyle);
        display(chr, 201, 2, 81, 38, "03");
    }

    // Output.
    {
        CViewContainer* out = section(709 + kPerf, 300, 21);
        knobAt(out, 16, 20, 301, 63, 800);
        knobAt(out, 73, 20, 302, 63, 801);
        knobAt(out, 131, 20, 301, 63, 802);
        onOff(out, 20, 74, 433, 803, true);
        onOff(out, 75, 74, 435, 804, false);
        onOff(out, 131, 74, 434, 805, false);
        CBitmap* b = bitmap(105);
        // With three positions 0.5 is the middle one.
        add(out, new CHorizontalSwitch(atBitmap(17, 131, 105, 3), this, 806, 3, b ? b->getHeight() / 3 : 0, 3, b))->setValue(0.5f);
        onOff(out, 140, 131, 436, 807, true);
        knobAt(out, 16, 155, 301, 63, 808);
        knobAt(out, 73, 155, 301, 63, 809);
        knobAt(out, 131, 155, 302, 63, 810);
    }

    // Wheels.
    knobAt(frame, 3 + 6 + kPerf, 46 + 303, 303, 63, 900);
    onOff(frame, 9 + 6 + kPerf, 22 + 303, 420, 901, true);
    onOff(frame, 9 + 6 + kPerf, 198 + 303, 421, 902, false);
    {
        auto* m = add(frame, new COptionMenu(atBitmap(10 + 6 + kPerf, 131 + 303, 708, 1), this, 903, bitmap(708)));
        m->setStyle(kNoTextStyle);
        display(frame, 201, 2, 19 + 6 + kPerf - 4, 135 + 303, "12");
    }

    // Envelope (left lower page).
    {
        CViewContainer* env = section(55 + kPerf, 300, 6);
        // Left edges of the four indicators, listed because their spacing is uneven.
        const double cx[4] = {18, 43, 85, 141};
        for (int i = 0; i < 4; ++i) movie(env, cx[i], 20, 801 + i, 3, i == 1 ? 1.f : 0.5f);
        CBitmap* h = bitmap(501);
        for (int i = 0; i < 6; ++i) {
            CCoord hh = h ? h->getHeight() : 0;
            // The view is as tall as the handle's travel plus the handle itself, so the handle
            // stays inside at both ends. The travel of int(114 * s) appears again as the largest
            // handle position and has to change together with the rectangle. With a 20 pixel
            // handle at 100 percent the view is 134 high.
            auto* sl = add(env, new CVerticalSlider(CRect(int((15 + 28 * i) * s), int(62 * s), int((15 + 28 * i) * s) + (h ? h->getWidth() : 0),
                                                         int(62 * s) + int(114 * s) + hh),
                                                   this, 1000 + i, 0, int(114 * s), h, nullptr));
            // Rises from 0.15 to 0.85 over the six sliders.
            sl->setValue(0.15f + 0.14f * float(i));
        }
        knobAt(env, 208, 41, 302, 63, 1010);
        knobAt(env, 265, 41, 302, 63, 1011);
        knobAt(env, 208, 104, 302, 63, 1012);
        knobAt(env, 265, 104, 302, 63, 1013);
        auto* dest = add(env, new COptionMenu(atBitmap(210, 160, 703, 1), this, 1014, bitmap(703)));
        dest->setStyle(kNoTextStyle);
        display(env, 201, 12, 213, 164, "Filter_1_Cut");
        CBitmap* hs = bitmap(502);
        // The same rule as for the vertical sliders, applied to the width: 94 pixels of travel
        // plus the handle.
        auto* hsl = add(env, new CHorizontalSlider(CRect(int(200 * s), int(150 * s), int(200 * s) + int(94 * s) + (hs ? hs->getWidth() : 0),
                                                          int(150 * s) + (hs ? hs->getHeight() : 0)),
                                                    this, 1015, 0, int(94 * s), hs, nullptr));
        hsl->setValue(0.7f);
    }

    // Step modulator (right lower page).
    {
        CViewContainer* stp = section(382 + kPerf, 300, 29);
        for (int k = 0; k < 16; ++k) {
            // Two rows of eight: step 10 falls in column 2 of row 1, so its curve starts at 21 +
            // 72 = 93 across and 19 + 47 = 66 down.
            int c = k % 8, r = k / 8;
            // Start and end level of the step, between 0.05 and 0.95. The end is the sine at k +
            // 1, which is the next step's start, so the ramps join up.
            float a = 0.5f + 0.45f * std::sin(k * 0.7f), b = 0.5f + 0.45f * std::sin((k + 1) * 0.7f);
            auto* curve = add(stp, new CWaveDisplay(at(21 + 36 * c, 19 + 47 * r, 36, 40), bitmap(29), float(s), theme));
            // One point more than the width, 37 for 36 pixels. The ramp below divides by the size
            // less one, so the curve must be at least one pixel wide.
            std::vector<float> ramp(size_t(curve->getWidth()) + 1);
            for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = a + (b - a) * float(i) / float(ramp.size() - 1);
            curve->setSamples(ramp.data(), ramp.size(), 0.f, CWaveDisplay::kFromBottom, true);
            // One light of each kind is lit in the whole grid, at steps 3 and 5.
            movie(stp, 21 + 36 * c, 20 + 47 * r, 805, 2, k == 3 ? 1.f : 0.f);
            movie(stp, 26 + 36 * c, 17 + 47 * r, 806, 2, k == 5 ? 1.f : 0.f);
            // The left picture follows the step's start level and the right one its end level.
            movie(stp, 21 + 36 * c, 19 + 47 * r, 305, 41, a);
            movie(stp, 45 + 36 * c, 19 + 47 * r, 306, 41, b);
        }
        CBitmap* v = bitmap(107);
        // Four positions lie a third apart, so this is the second.
        add(stp, new CVerticalSwitch(atBitmap(198, 121, 107, 4), this, 1100, 4, v ? v->getHeight() / 4 : 0, 4, v))->setValue(1.f / 3.f);
        onOff(stp, 17, 162, 416, 1101, false);
        onOff(stp, 150, 126, 425, 1102, true);
        onOff(stp, 150, 162, 426, 1103, false);
        kick(stp, 292, 121, 427, 1104);
        kick(stp, 292, 135, 428, 1105);
        kick(stp, 292, 149, 429, 1106);
        onOff(stp, 292, 163, 430, 1107, true);
        knobAt(stp, 11, 110, 303, 63, 1108);
        display(stp, 201, 4, 65, 130, "1/16");
        display(stp, 201, 2, 117, 130, "01");
    }

    // Modulation page selector.
    {
        CBitmap* b = bitmap(102);
        add(frame, new CHorizontalSwitch(atBitmap(61 + kPerf, 500, 102, 5), this, 1200, 5, b ? b->getHeight() / 5 : 0, 5, b))->setValue(0.f);
        kick(frame, 242 + kPerf, 501, 402, 1201);
        kick(frame, 285 + kPerf, 501, 403, 1202);
        onOff(frame, 337 + kPerf, 500, 408, 1203, false);
        CBitmap* r = bitmap(103);
        // Six positions step by 0.2, so 0.8 is the fifth.
        add(frame, new CHorizontalSwitch(atBitmap(388 + kPerf, 500, 103, 6), this, 1204, 6, r ? r->getHeight() / 6 : 0, 6, r))->setValue(0.8f);
        kick(frame, 603 + kPerf, 501, 402, 1205);
        kick(frame, 646 + kPerf, 501, 403, 1206);
    }
}

// Deletes the displays, which no container holds, and gives back the one reference the cache has
// on each bitmap. Ids whose image failed to load are stored as null and skipped.
DemoPanel::~DemoPanel() {
    for (auto* d : displays) delete d;
    for (auto& [id, b] : cache) if (b) b->forget();
}

// Returns the same pointer for an id each time. The cache holds the reference, so callers must not
// forget the bitmap on their own account, and they must cope with null. The id alone is enough as
// key because theme and scale are not changed after construction.
CBitmap* DemoPanel::bitmap(int id) {
    for (auto& [cid, b] : cache)
        if (cid == id) return b;
    auto* b = new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, scaleIndex)));
    if (!b->isLoaded()) {
        b->forget();
        b = nullptr;
    }
    // A failed load is stored too, so a missing image is tried only once.
    cache.emplace_back(id, b);
    return b;
}

// Origin and size are cut to whole pixels separately, so views of equal size stay equal wherever
// they stand. At 150 percent x 17 and w 77 give 25 and 25 + 115 = 140, whereas scaling the right
// edge directly would give 141.
CRect DemoPanel::at(double x, double y, double w, double h) const {
    return CRect(int(x * s), int(y * s), int(x * s) + int(w * s), int(y * s) + int(h * s));
}

// Only the origin is scaled; width and height come from the image, the height divided by the
// number of stacked frames, which must not be 0. Without an image the rectangle is empty.
CRect DemoPanel::atBitmap(double x, double y, int id, int frames) {
    CBitmap* b = bitmap(id);
    CCoord w = b ? b->getWidth() : 0, h = b ? int(b->getHeight() / frames) : 0;
    // The lights of the glowing themes carry their halo around them: their images start
    // 8 pixels (at 100 percent) up and left of the light.
    CCoord shift = (theme >= 3 && (id == 601 || id == 602)) ? (scaleIndex == 1 ? 8 : scaleIndex == 2 ? 12 : 16) : 0;
    // The shift is already in pixels of the chosen scale, so it is taken off after scaling. It
    // moves the rectangle without resizing it: x 98 at 150 percent becomes 147 - 12 = 135.
    return CRect(int(x * s) - shift, int(y * s) - shift, int(x * s) - shift + w, int(y * s) - shift + h);
}

// Here x and y are final pixels and are not multiplied by s, unlike in the other helpers. The
// image is cut into 94 stacked cells. The result is null when the image is missing, and the frame
// serves as parent until a display has set cellParent.
CMovieBitmap* DemoPanel::addGlyphCell(int32_t id, CCoord x, CCoord y) {
    CBitmap* b = bitmap(id);
    if (!b) return nullptr;
    CCoord h = int(b->getHeight() / 94);
    auto* cell = new CMovieBitmap(CRect(x, y, x + b->getWidth(), y + h), nullptr, 0, 94, h, b);
    cell->setMouseEnabled(false);
    (cellParent ? cellParent : frame)->addView(cell);
    return cell;
}

// Counts each report from any control, then updates the readout if it was the main knob. The range
// 0..1 maps to -24..24: 0.5 gives 0 and 0.75 gives 12. The display is checked for null because the
// constructor creates the knob first.
void DemoPanel::valueChanged(CControl* c) {
    ++changeCount;
    if (c == knob && valueDisplay) valueDisplay->setSignedNumber(int(std::lround((c->getValue() - 0.5f) * 48)));
}

// The picture depends on step alone, so the same step gives the same wave and the same meter
// values.
void DemoPanel::tick(int step) {
    if (wave) {
        int w = int(wave->getWidth());
        std::vector<float> samples(size_t(std::max(0, w)));
        // The phase moves by a twentieth of a cycle per step, so the wave repeats after 20 steps.
        double ph = step * 0.05;
        for (int i = 0; i < w; ++i) {
            // Runs from 0 at the left edge to 1 at the right. The lower limit of 1 avoids dividing
            // by zero for a view one pixel wide.
            double x = double(i) / std::max(1, w - 1);
            // A sine and a weaker one at three times its frequency; together they stay within
            // about 0.3 of zero.
            samples[size_t(i)] = float(-0.42 * (std::sin(2 * M_PI * (x + ph)) * 0.8 + 0.2 * std::sin(6 * M_PI * (x + ph))));
        }
        wave->setSamples(samples.data(), samples.size(), 0.3f, CWaveDisplay::kCentred, true);
    }
    // Swings between 0.2 and 0.9, with the second meter one radian ahead so that the two do not
    // move together.
    for (int i = 0; i < 2; ++i)
        if (meters[i]) meters[i]->setValue(float(0.55 + 0.35 * std::sin(step * 0.2 + i)));
}
