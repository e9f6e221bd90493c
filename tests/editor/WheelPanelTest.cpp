// The wheel panel: its controls at their places at every scale, the bend-range menus with their
// displays, and the glide, logarithmic-glide and drift controls.
#include <gtest/gtest.h>

#include "FxPanelRig.h"
#include "editor/panels/WhlGUI.h"

using namespace edtest;

namespace {
// Distance in stored value between neighbouring menu entries, so entry n is stored as n * kStep.
constexpr float kStep = Section::kMenuStep;
}

TEST(WheelPanel, BuildsAtEveryScaleWithItsControlsInPlace) {
    for (int32_t si = 1; si <= 3; ++si) {
        FxPanelRig rig(WhlGUI::kSectionId, WhlGUI::make, si, 4);
        // The second number of each row is the control's tag, which the lookups in the tests below
        // use. Both bend menus share their picture and column, so only the tag and the height tell
        // them apart.
        checkSpots(rig, {
            {Spot::Knob, 0, 303, 63, 3, 46, 5},
            {Spot::OnOff, 1, 420, 2, 9, 22, 4},
            {Spot::OnOff, 2, 421, 2, 9, 198, 6},
            {Spot::Menu, 3, 708, 1, 10, 131, -1},
            {Spot::Menu, 4, 708, 1, 10, 164, -1},
            {Spot::Display, 5, 201, 94, 19, 135, -1},
            {Spot::Display, 6, 201, 94, 19, 168, -1},
        });
        // The 37 entries fill columns of 13, 13 and 11.
        for (int32_t tag : {3, 4}) {
            COptionMenu* m = rig.panel->getOptionMenu(tag);
            EXPECT_EQ(m->getNbEntries(), 37) << "0 to 36 semitones";
            EXPECT_EQ(m->getNbItemsPerColumn(), 13);
            EXPECT_EQ(m->getMenuStyle(), 5120);
        }
        // Two cells are enough because the largest entry, 36, has two digits.
        EXPECT_EQ(rig.panel->getSymbolDisplay(5)->getCellCount(), 2);
    }
}

TEST(WheelPanel, ChoosingABendRangeStoresItAndShowsItAtOnce) {
    FxPanelRig rig(WhlGUI::kSectionId, WhlGUI::make);
    // Menu tag, chosen entry, the parameter expected to receive it and the text expected in the
    // display.
    struct Case { int32_t menu; int32_t entry; int32_t parameter; const char* shown; };
    const Case cases[] = {{3, 12, 2, "12"}, {4, 0, 3, "00"}, {4, 36, 3, "36"}};
    for (const Case& c : cases) {
        // Empties the region left by earlier steps, so that the check below sees only what this
        // choice invalidated.
        rig.frame->takeInvalidRegion();
        FxPanelRig::choose(rig.panel->getOptionMenu(c.menu), c.entry);
        EXPECT_EQ(rig.lastStored(), std::make_pair(c.parameter, float(c.entry) * kStep));
        EXPECT_EQ(rig.effect.statusShown.back(), c.parameter);
        // Each display's tag is its menu's tag plus 2: menu 3 goes with display 5, menu 4 with
        // display 6.
        CSymbolDisplay* d = rig.panel->getSymbolDisplay(c.menu + 2);
        EXPECT_EQ(displayed(d), c.shown);
        EXPECT_TRUE(covers(rig.frame->takeInvalidRegion(), d->getCell(1)->getFrameRect())) << "redrawn at once";
    }
}

TEST(WheelPanel, HostValuesReachMenusDisplaysAndControls) {
    FxPanelRig rig(WhlGUI::kSectionId, WhlGUI::make);
    // The host path runs the other way: 24 * kStep must come back as entry 24. Here the display
    // cell only has to be dirty, whereas a user's choice must invalidate the frame at once.
    rig.panel->parameterChanged(3, 24 * kStep);
    EXPECT_EQ(rig.panel->getOptionMenu(4)->getCurrentIndex(), 24);
    CSymbolDisplay* down = rig.panel->getSymbolDisplay(6);
    EXPECT_EQ(displayed(down), "24");
    EXPECT_TRUE(down->getCell(0)->isDirty()) << "drawn at the next redraw";
    rig.panel->parameterChanged(2, 7 * kStep);
    EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(5)), "07");
    // Parameter order is not tag order: 4 drives button 1, 5 drives knob 0 and 6 drives button 2.
    rig.panel->parameterChanged(4, 1.f);
    rig.panel->parameterChanged(5, 0.33f);
    rig.panel->parameterChanged(6, 1.f);
    EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(1)->getValue(), 1.f);
    EXPECT_FLOAT_EQ(rig.panel->getKnob(0)->getValue(), 0.33f);
    EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(2)->getValue(), 1.f);
    rig.panel->parameterChanged(7, 0.f);  // not the wheel panel's
    // Button 2 was left at 1, so a stray 0 from parameter 7 would show here.
    EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(2)->getValue(), 1.f);
    // Values arriving from the host must not be written back to the effect.
    EXPECT_TRUE(rig.effect.setParameters.empty());
}

TEST(WheelPanel, GlideAndSwitchesWriteOnlyTheirOwnParameter) {
    FxPanelRig rig(WhlGUI::kSectionId, WhlGUI::make);
    // A bend value other than 0, so that the last check would notice a menu being reset.
    rig.panel->parameterChanged(2, 12 * kStep);
    struct Case { int32_t tag; bool button; float v; int32_t parameter; };
    const Case cases[] = {{0, false, 0.6f, 5}, {1, true, 1.f, 4}, {2, true, 1.f, 6}};
    for (const Case& c : cases) {
        CControl* control = c.button ? static_cast<CControl*>(rig.panel->getOnOffButton(c.tag)) : rig.panel->getKnob(c.tag);
        size_t before = rig.effect.setParameters.size();
        FxPanelRig::turn(control, c.v);
        // Exactly one write per turn; the assertion also guarantees that lastStored() has an entry
        // to read.
        ASSERT_EQ(rig.effect.setParameters.size(), before + 1) << c.tag;
        EXPECT_EQ(rig.lastStored(), std::make_pair(c.parameter, c.v));
    }
    EXPECT_EQ(rig.panel->getOptionMenu(3)->getCurrentIndex(), 12) << "the bend menus are untouched";
}
