// The arpeggiator panel: controls at their places at every scale, control edits to parameters,
// parameters to controls and displays, the note display, the menus, the step light from the
// engine status, and a picture.
#include <gtest/gtest.h>

#include "LfoArpStepRig.h"
#include "editor/panels/ArpGUI.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"

using namespace edtest;

namespace {

// The panel's first parameter. Offsets 0 to 7 are the switch, knobs and menus, then come 16
// velocities from 8, 16 holds from 24 and 16 notes from 40, so 650 to 705 belong to the panel.
constexpr int32_t F = 650;

// Hands the shared rig a function that builds the panel under test, so the tests here choose only
// the scale and the theme.
struct ArpRig : ModPanelRig<ArpGUI> {
    explicit ArpRig(float scale = 1.f, int32_t theme = 0)
        : ModPanelRig(scale, theme, 14, [](PanelEffect* e, const CRect& r, CFrame* f, CBitmap* bg) { return new ArpGUI(e, r, f, bg); }) {}
};

}  // namespace

TEST(ArpPanel, BuildsAtEveryScaleWithTheControlsAtTheirPlaces) {
    for (float s : {1.f, 1.5f, 2.f}) {
        ArpRig rig(s);
        ArpGUI& p = *rig.panel;
        EXPECT_EQ(p.getSectionId(), 19);
        EXPECT_EQ(p.getFirstParameter(), 650);
        // Scaled places are cut to whole pixels, not rounded: 139 at scale 1.5 is 208.5 and gives
        // 208. A layout that rounds would be one pixel off here.
        auto at = [s](double x, double y) { return CPoint(int(x * s), int(y * s)); };
        // Step 9 has index 8, the start of the third group of four, so its x is 18 + 73 * 2 = 164.
        // Step 16 has index 15 and gets 18 + 219 + 54 = 291. Lights add 1 to this and velocity
        // knobs 2.
        struct Spot { CView* view; CPoint where; const char* what; };
        // Step s at x(s) = 18 + 73 (s / 4) + 18 (s mod 4).
        const Spot spots[] = {
            {p.getOnOffButton(ArpGUI::kOnButton), at(15, 139), "on"},
            {p.getKnob(ArpGUI::kLengthKnob), at(55, 126), "length"},
            {p.getKnob(ArpGUI::kSwingKnob), at(151, 126), "swing"},
            {p.getOptionMenu(ArpGUI::kSpeedMenu), at(107, 139), "speed menu"},
            {p.getOptionMenu(ArpGUI::kVelocityMenu), at(201, 162), "velocity menu"},
            {p.getOptionMenu(ArpGUI::kOctaveMenu), at(279, 128), "octave menu"},
            {p.getOptionMenu(ArpGUI::kWrapMenu), at(279, 162), "wrap menu"},
            {p.getMovieBitmap(ArpGUI::kStepLight + 5), at(18 + 73 + 18 + 1, 17), "light of step 6"},
            {p.getKnob(ArpGUI::kNoteKnob + 15), at(18 + 219 + 54, 17), "note of step 16"},
            {p.getOnOffButton(ArpGUI::kHoldButton + 8), at(18 + 146, 42), "hold of step 9"},
            {p.getKnob(ArpGUI::kVelocityKnob + 3), at(18 + 54 + 2, 67), "velocity of step 4"},
        };
        for (const Spot& spot : spots) {
            // ASSERT ends the test at a missing view, before the next line would read through a
            // null pointer.
            ASSERT_NE(spot.view, nullptr) << spot.what << " at scale " << s;
            EXPECT_EQ(spot.view->getViewSize().getTopLeft(), spot.where) << spot.what << " at scale " << s;
        }
        ASSERT_NE(p.getSymbolDisplay(ArpGUI::kNoteDisplay + 2), nullptr);
        // Three cells are just enough for the longest offset, "-24".
        EXPECT_EQ(p.getSymbolDisplay(ArpGUI::kNoteDisplay + 2)->getCellCount(), 3);
        EXPECT_EQ(shownText(p.getSymbolDisplay(ArpGUI::kNoteDisplay + 2)), "0");
        EXPECT_EQ(p.getSymbolDisplay(ArpGUI::kMenuDisplay + 1)->getCellCount(), 8) << "mode display";
        EXPECT_EQ(p.getMovieBitmap(ArpGUI::kStepLight)->getValue(), 1.f) << "step 1 lit at construction";
        // Velocities start at offset 8, so step 4 is 650 + 8 + 3 = 661.
        EXPECT_EQ(p.getKnob(ArpGUI::kVelocityKnob + 3)->getParameterIndex(), 661);
    }
}

TEST(ArpPanel, TurningAControlSetsItsParameter) {
    ArpRig rig;
    ArpGUI& p = *rig.panel;
    struct Case { CControl* control; float value; int32_t parameter; };
    // The first and last velocity knobs check both ends of their block: 650 + 8 = 658 and 650 + 23
    // = 673. Hold 5 is 650 + 24 + 4 = 678 and note 8 is 650 + 40 + 7 = 697.
    const Case cases[] = {
        {p.getOnOffButton(ArpGUI::kOnButton), 1.f, 650},
        {p.getKnob(ArpGUI::kLengthKnob), 0.3f, 651},
        {p.getKnob(ArpGUI::kSwingKnob), 0.6f, 653},
        {p.getKnob(ArpGUI::kVelocityKnob + 0), 0.7f, 658},
        {p.getKnob(ArpGUI::kVelocityKnob + 15), 0.2f, 673},
        {p.getOnOffButton(ArpGUI::kHoldButton + 4), 1.f, 678},
        {p.getKnob(ArpGUI::kNoteKnob + 7), 1.f, 697},
    };
    for (const Case& c : cases) {
        // Cleared on each pass, so that the size check below proves one turn shows its parameter
        // in the status exactly once.
        rig.effect.statusShown.clear();
        rig.turn(c.control, c.value);
        EXPECT_EQ(rig.effect.setParameters.back().first, c.parameter);
        EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, c.value);
        ASSERT_EQ(rig.effect.statusShown.size(), 1u);
        EXPECT_EQ(rig.effect.statusShown[0], c.parameter);
    }
    // The last case turned this knob to 1, the top of the range.
    EXPECT_EQ(shownText(p.getSymbolDisplay(ArpGUI::kNoteDisplay + 7)), "24") << "the note knob shows its offset";

    // Menus store the chosen entry as index / 999 and show it.
    struct MenuCase { int32_t tag; int32_t entry; int32_t parameter; const char* shown; };
    // The entries are zero-based, so octave entry 2 shows "03". Entry 16 of the wrap menu is
    // stored as 16 / 999, about 0.016.
    const MenuCase menus[] = {
        {ArpGUI::kSpeedMenu, 10, 652, "1/4"},
        {ArpGUI::kModeMenu, 3, 654, "Up/Down2"},
        {ArpGUI::kOctaveMenu, 2, 655, "03"},
        {ArpGUI::kVelocityMenu, 4, 656, "Step+Hol"},
        {ArpGUI::kWrapMenu, 16, 657, "no"},
    };
    for (const MenuCase& m : menus) {
        rig.choose(p.getOptionMenu(m.tag), m.entry);
        EXPECT_EQ(rig.effect.setParameters.back().first, m.parameter) << m.shown;
        EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, float(m.entry) * Section::kMenuStep) << m.shown;
        // A menu's display has the menu's tag plus 5, so menus and displays must keep the same
        // order in the tag list.
        EXPECT_EQ(shownText(p.getSymbolDisplay(m.tag + 5)), m.shown);
    }
}

TEST(ArpPanel, ParameterChangesReachControlsAndDisplays) {
    ArpRig rig;
    ArpGUI& p = *rig.panel;
    p.parameterChanged(F + 24 + 3, 1.f);
    EXPECT_FLOAT_EQ(p.getOnOffButton(ArpGUI::kHoldButton + 3)->getValue(), 1.f);
    // The new value alone is not enough: the control must also be marked for redrawing, or the
    // screen would keep the old state.
    EXPECT_TRUE(p.getOnOffButton(ArpGUI::kHoldButton + 3)->isDirty());
    p.parameterChanged(F + 8 + 15, 0.4f);
    EXPECT_FLOAT_EQ(p.getKnob(ArpGUI::kVelocityKnob + 15)->getValue(), 0.4f);
    p.parameterChanged(F + 1, 0.9f);
    EXPECT_FLOAT_EQ(p.getKnob(ArpGUI::kLengthKnob)->getValue(), 0.9f);
    p.parameterChanged(F + 3, 0.1f);
    EXPECT_FLOAT_EQ(p.getKnob(ArpGUI::kSwingKnob)->getValue(), 0.1f);
    p.parameterChanged(F + 0, 1.f);
    EXPECT_FLOAT_EQ(p.getOnOffButton(ArpGUI::kOnButton)->getValue(), 1.f);
    p.parameterChanged(F + 4, 9 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(ArpGUI::kMenuDisplay + 1)), "Chord");

    // Note offsets: 0.5 shows 0, 1.0 shows 24, 0.0 shows -24.
    struct NoteCase { float v; const char* shown; };
    // The offset is (v - 0.5) * 48, so 0.25 gives -12.
    for (const NoteCase c : {NoteCase{0.5f, "0"}, NoteCase{1.f, "24"}, NoteCase{0.f, "-24"}, NoteCase{0.25f, "-12"}}) {
        p.parameterChanged(F + 40 + 6, c.v);
        EXPECT_FLOAT_EQ(p.getKnob(ArpGUI::kNoteKnob + 6)->getValue(), c.v);
        EXPECT_EQ(shownText(p.getSymbolDisplay(ArpGUI::kNoteDisplay + 6)), c.shown) << c.v;
    }
    // Past the panel's parameters nothing happens.
    p.parameterChanged(F + 56, 1.f);
    // 706 and 649 lie just outside the panel's range on either side. The test has no values to
    // compare here; it is enough that both calls return without touching a control.
    p.parameterChanged(F - 1, 1.f);
}

TEST(ArpPanel, TheStepLightFollowsTheEngineStatus) {
    ArpRig rig;
    ArpGUI& p = *rig.panel;
    // The lights hold 0 or 1, so the halfway point tells them apart.
    auto lit = [&p](int s) { return p.getMovieBitmap(ArpGUI::kStepLight + s)->getValue() > 0.5f; };
    // Slot 2 of the engine status carries the zero-based step, so 15 is step 16.
    rig.effect.status.values[2] = 15;
    EXPECT_TRUE(p.followEngineStatus());
    EXPECT_TRUE(lit(15));
    EXPECT_FALSE(lit(0));
    EXPECT_FALSE(p.followEngineStatus()) << "the same step twice changes nothing";
    // Step 16 lit, then step 1: light 92 goes dark and light 77 lights.
    EXPECT_TRUE(p.setCurrentStep(0));
    EXPECT_FALSE(lit(15));
    EXPECT_TRUE(lit(0));
    // Steps outside 0 to 15 are refused, and the check on getCurrentStep shows that the earlier
    // step is kept.
    EXPECT_FALSE(p.setCurrentStep(16));
    EXPECT_FALSE(p.setCurrentStep(-1));
    EXPECT_EQ(p.getCurrentStep(), 0);
}

TEST(ArpPanel, DrawsItsPanel) {
    ArpRig rig(2.f, 0);
    ArpGUI& p = *rig.panel;
    // Velocities and notes rise evenly from 0 to 1 over the steps, and holds are set on indexes 0,
    // 5, 10 and 15, so the picture shows the controls in many positions.
    for (int s = 0; s < 16; ++s) {
        p.parameterChanged(F + 8 + s, float(s) / 15.f);
        p.parameterChanged(F + 24 + s, s % 5 == 0 ? 1.f : 0.f);
        p.parameterChanged(F + 40 + s, float(s) / 15.f);
    }
    p.parameterChanged(F + 0, 1.f);
    p.parameterChanged(F + 2, 13 * Section::kMenuStep);
    p.parameterChanged(F + 4, 2 * Section::kMenuStep);
    p.parameterChanged(F + 5, 1 * Section::kMenuStep);
    p.parameterChanged(F + 6, 3 * Section::kMenuStep);
    p.parameterChanged(F + 7, 16 * Section::kMenuStep);
    rig.effect.status.values[2] = 6;
    // The light has to move before the picture is taken, since the comparison below expects index
    // 6 lit and index 7 dark.
    p.followEngineStatus();
    rig.png("arp_panel.png");
    // The lit step light differs from an unlit one.
    CBitmap* b = rig.frame->renderToBitmap();
    const CRect on = p.getMovieBitmap(ArpGUI::kStepLight + 6)->getViewSize();
    const CRect off = p.getMovieBitmap(ArpGUI::kStepLight + 7)->getViewSize();
    // Counts the pixels at equal places in the two lights that differ beyond a tolerance of 8, so
    // small differences in the background do not count.
    int differ = 0;
    for (int y = 0; y < int(on.getHeight()); ++y)
        for (int x = 0; x < int(on.getWidth()); ++x)
            differ += !near(b->getPixel(int(on.left) + x, int(on.top) + y), b->getPixel(int(off.left) + x, int(off.top) + y), 8);
    EXPECT_GT(differ, 4);
    // The rendered bitmap comes with a reference that the caller has to release.
    b->forget();
}
