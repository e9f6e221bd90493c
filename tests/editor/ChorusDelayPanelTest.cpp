// The chorus and delay pages: their controls at their places at every scale, the binding in both
// directions, the chorus mode menu and display, and the delay's time knobs that serve the free
// times or, while tempo sync is on, the note values.
#include <gtest/gtest.h>

#include "FxPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/ChrGUI.h"
#include "editor/panels/DelGUI.h"

using namespace edtest;

namespace {

// The distance between two neighbouring menu entries in stored form: entry n is stored as n *
// kStep.
constexpr float kStep = Section::kMenuStep;

// Asks the effect for the text of a value, so a test can compare the words a user reads instead of
// the raw number.
std::string textOf(FakeEffect& effect, int32_t index, float value) {
    char buffer[32];
    effect.getParameterText(index, value, buffer, int32_t(sizeof buffer), nullptr);
    return buffer;
}

}  // namespace

TEST(ChorusPanel, BuildsAtEveryScaleWithItsControlsInPlace) {
    // Runs through the three scale indexes and changes the last rig argument on one of them, so
    // the layout is also checked with a value other than 0.
    for (int32_t si = 1; si <= 3; ++si) {
        FxPanelRig rig(ChrGUI::kSectionId, ChrGUI::make, si, si == 3 ? 4 : 0);
        // The last number in a knob's row is the parameter it is tied to. Tag 1 already has 260,
        // because 259 belongs to the mode menu, which has no knob.
        checkSpots(rig, {
            {Spot::Knob, 0, 301, 63, 16, 24, 258},
            {Spot::Knob, 1, 302, 63, 130, 24, 260},
            {Spot::Knob, 4, 301, 63, 130, 89, 263},
            {Spot::Knob, 6, 301, 63, 16, 154, 265},
            {Spot::Knob, 7, 301, 63, 130, 154, 266},
            {Spot::Menu, 8, 704, 1, 78, 35, -1},
            {Spot::Display, 9, 201, 94, 89, 41, -1},
        });
        COptionMenu* menu = rig.panel->getOptionMenu(ChrGUI::kModeMenu);
        EXPECT_EQ(menu->getNbEntries(), 7);
        // With room for 8 in a column, the 7 entries stay in a single column.
        EXPECT_EQ(menu->getNbItemsPerColumn(), 8);
        EXPECT_EQ(menu->getMenuStyle(), 5120) << "the menu checks its current entry";
        EXPECT_EQ(rig.panel->getSymbolDisplay(ChrGUI::kModeDisplay)->getCellCount(), 2);
        // The knob's default has to come from the parameter bank, so that a reset in the panel
        // agrees with the bank.
        EXPECT_FLOAT_EQ(rig.panel->getKnob(0)->getDefaultValue(), rig.bank.getDefaultValue(258));
    }
}

TEST(ChorusPanel, KnobsStoreTheirParameterAndParameterChangesMoveThem) {
    FxPanelRig rig(ChrGUI::kSectionId, ChrGUI::make);
    // tag -> parameter: delay, then fback to wet (the mode sits at 259 between them).
    const int32_t parameterOfTag[] = {258, 260, 261, 262, 263, 264, 265, 266};
    for (int32_t tag = 0; tag < 8; ++tag) {
        // Each tag gets its own value, from 0.1 for tag 0 to 0.8 for tag 7.
        float v = 0.1f + 0.1f * float(tag);
        FxPanelRig::turn(rig.panel->getKnob(tag), v);
        EXPECT_EQ(rig.lastStored(), std::make_pair(parameterOfTag[tag], v)) << tag;
        EXPECT_EQ(rig.effect.statusShown.back(), parameterOfTag[tag]);
        rig.panel->parameterChanged(parameterOfTag[tag], 0.9f - 0.1f * float(tag));
        EXPECT_FLOAT_EQ(rig.panel->getKnob(tag)->getValue(), 0.9f - 0.1f * float(tag)) << tag;
    }
    // The eight entries are the eight turns. If parameterChanged wrote its value back, each host
    // change would be sent to the host again.
    EXPECT_EQ(rig.effect.setParameters.size(), 8u) << "parameter changes write nothing back";
    // A host value is drawn at the frame's next idle; an unchanged one asks for nothing.
    rig.frame->idle();
    // Taking the region also empties it. The idle before it flushes what the turns left waiting,
    // so the next region holds only the change to the depth.
    rig.frame->takeInvalidRegion();
    rig.panel->parameterChanged(P::chr_depth, 0.05f);
    rig.frame->idle();
    // The depth is parameter 262, which is tag 3, and the region must be exactly that knob and
    // nothing around it.
    EXPECT_EQ(rig.frame->takeInvalidRegion(), rig.panel->getKnob(3)->getFrameRect());
    rig.panel->parameterChanged(P::chr_depth, 0.05f);
    rig.frame->idle();
    EXPECT_TRUE(rig.frame->takeInvalidRegion().isEmpty());
    // A mouse drag through the frame reaches the same binding: up by 100 pixels is half the range.
    CKnob* wet = rig.panel->getKnob(7);
    wet->setValue(0.f);
    CRect r = wet->getFrameRect();
    // The second point lies 100 pixels higher and outside the knob, so the frame must keep sending
    // moves to the view that took the press.
    CPoint at(r.left + 5, r.top + 5), up(r.left + 5, r.top - 95);
    rig.frame->onMouseDown(at, CButtonState(kLButton));
    rig.frame->onMouseMoved(up, CButtonState(kLButton));
    rig.frame->onMouseUp(up, CButtonState(kLButton));
    EXPECT_EQ(rig.lastStored().first, 266);
    EXPECT_NEAR(rig.lastStored().second, 0.5f, 0.02f);
}

TEST(ChorusPanel, ModeMenuStoresTheEntryAndShowsItOnTheDisplay) {
    FxPanelRig rig(ChrGUI::kSectionId, ChrGUI::make);
    CSymbolDisplay* display = rig.panel->getSymbolDisplay(ChrGUI::kModeDisplay);
    FxPanelRig::choose(rig.panel->getOptionMenu(ChrGUI::kModeMenu), 6);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::chr_mode, 6 * kStep))) << "J8 is entry 6";
    EXPECT_EQ(rig.effect.statusShown.back(), 259);
    EXPECT_EQ(displayed(display), "J8");
    // The host's value reaches menu and display; the cells are redrawn at the next idle.
    rig.panel->parameterChanged(P::chr_mode, 2 * kStep);
    // The display counts from 1, so entry 2 shows "03".
    EXPECT_EQ(displayed(display), "03");
    EXPECT_EQ(rig.panel->getOptionMenu(ChrGUI::kModeMenu)->getCurrentIndex(), 2);
    EXPECT_TRUE(display->getCell(1)->isDirty());
    // The one stored value is the menu choice; the host's change added none.
    EXPECT_EQ(rig.effect.setParameters.size(), 1u);
}

TEST(DelayPanel, BuildsAtEveryScaleWithItsControlsInPlace) {
    for (int32_t si = 1; si <= 3; ++si) {
        FxPanelRig rig(DelGUI::kSectionId, DelGUI::make, si, si == 2 ? 3 : 0);
        // Parameters 269 and 270, the synced times, have no controls of their own, so the tags run
        // from 268 on to 273. The buttons at tags 8 and 9 hold 271 and 272.
        checkSpots(rig, {
            {Spot::Knob, 0, 301, 63, 16, 24, 267},
            {Spot::Knob, 1, 301, 63, 130, 24, 268},
            {Spot::Knob, 4, 302, 63, 130, 89, 275},
            {Spot::Knob, 6, 302, 63, 73, 154, 277},
            {Spot::Knob, 7, 301, 63, 130, 154, 278},
            {Spot::OnOff, 8, 409, 2, 78, 21, 271},
            {Spot::OnOff, 9, 407, 2, 78, 50, 272},
        });
    }
}

TEST(DelayPanel, ControlsStoreTheirParameters) {
    FxPanelRig rig(DelGUI::kSectionId, DelGUI::make);
    struct Case { int32_t tag; bool button; float v; int32_t parameter; };
    // The sync button, tag 9, is left out because it also changes what the two time knobs are tied
    // to; the next test covers it.
    const Case cases[] = {
        {0, false, 0.25f, 267}, {1, false, 0.75f, 268}, {2, false, 0.1f, 273}, {3, false, 0.2f, 274}, {4, false, 0.3f, 275},
        {5, false, 0.4f, 276},  {6, false, 0.6f, 277},  {7, false, 0.7f, 278}, {8, true, 1.f, 271},
    };
    for (const Case& c : cases) {
        // The two branches have different pointer types, and casting one to the common base lets
        // the other convert to it.
        CControl* control = c.button ? static_cast<CControl*>(rig.panel->getOnOffButton(c.tag)) : rig.panel->getKnob(c.tag);
        FxPanelRig::turn(control, c.v);
        EXPECT_EQ(rig.lastStored(), std::make_pair(c.parameter, c.v)) << c.tag;
        EXPECT_EQ(rig.effect.statusShown.back(), c.parameter) << c.tag;
    }
    // Parameter changes reach the controls.
    rig.panel->parameterChanged(P::del_pingpong, 0.f);
    // The last case above switched this button on, so 0 is a real change.
    EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(8)->getValue(), 0.f);
    // Parameters 273 to 278 are tags 2 to 7, hence i - 271. The values run from 0.05 to 0.3.
    for (int32_t i = 273; i <= 278; ++i) {
        rig.panel->parameterChanged(i, 0.05f * float(i - 272));
        EXPECT_FLOAT_EQ(rig.panel->getKnob(i - 271)->getValue(), 0.05f * float(i - 272)) << i;
    }
}

TEST(DelayPanel, WhileSyncedTheTimeKnobsStoreAndShowNoteValues) {
    FxPanelRig rig(DelGUI::kSectionId, DelGUI::make);
    // Uses the program's own rule for value texts, without which the note names below could not be
    // compared.
    rig.effect.textRule = [](int32_t i, float v, const std::map<int, int>* m) { return parameterValueText(i, v, m); };
    // Holds both pairs from the start: free times in 267 and 268, note values in 269 and 270. The
    // knobs take their positions from here when sync is switched.
    rig.effect.parameters = {{267, 0.3f}, {268, 0.6f}, {269, 4 * kStep}, {270, 13 * kStep}};
    CKnob* left = rig.panel->getKnob(DelGUI::kTimeKnobL);
    CKnob* right = rig.panel->getKnob(DelGUI::kTimeKnobR);

    // Sync on: the knobs move to the stored note values and are tied to 269 and 270.
    rig.frame->takeInvalidRegion();
    FxPanelRig::turn(rig.panel->getOnOffButton(DelGUI::kSyncButton), 1.f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::del_sync, 1.f)));
    // There are 21 note values, so the position is the stored value times 1000 / 21: entry 4 is
    // about 0.004 and puts the knob near 0.19.
    EXPECT_FLOAT_EQ(left->getValue(), 4 * kStep * 1000.f / 21.f);
    EXPECT_FLOAT_EQ(right->getValue(), 13 * kStep * 1000.f / 21.f);
    EXPECT_EQ(left->getParameterIndex(), 269) << "the status display and MIDI learn see the note value";
    EXPECT_EQ(right->getParameterIndex(), 270);
    EXPECT_TRUE(covers(rig.frame->takeInvalidRegion(), left->getFrameRect())) << "the knobs are redrawn at once";

    struct Case { CKnob* knob; float v; int32_t parameter; float stored; const char* note; };
    // Storing reverses that scaling: position 0.5 gives 0.5 * 21 / 1000 = 0.0105, which reads as
    // entry 10. The full turn gives 0.021 and must still read as the last entry, 20.
    const Case cases[] = {
        {left, 0.5f, 269, 0.0105f, "1/4"},  // entry 10
        {right, 1.f, 270, 0.021f, "16/1"},  // entry 20
        {left, 0.f, 269, 0.f, "1/64"},
    };
    for (const Case& c : cases) {
        FxPanelRig::turn(c.knob, c.v);
        EXPECT_EQ(rig.lastStored().first, c.parameter);
        EXPECT_FLOAT_EQ(rig.lastStored().second, c.stored);
        EXPECT_EQ(rig.effect.statusShown.back(), c.parameter);
        EXPECT_EQ(textOf(rig.effect, c.parameter, c.stored), c.note);
    }

    // Sync off: back to the free times, with nothing written but the switch.
    size_t stored = rig.effect.setParameters.size();
    FxPanelRig::turn(rig.panel->getOnOffButton(DelGUI::kSyncButton), 0.f);
    ASSERT_EQ(rig.effect.setParameters.size(), stored + 1);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::del_sync, 0.f)));
    // The free times survived because the turns made while synced went to 269 and 270.
    EXPECT_FLOAT_EQ(left->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(right->getValue(), 0.6f);
    EXPECT_EQ(left->getParameterIndex(), 267);
    FxPanelRig::turn(left, 0.5f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::del_timeL, 0.5f)));
    EXPECT_EQ(rig.effect.statusShown.back(), 267);
}

TEST(DelayPanel, TheFullRefreshInIndexOrderLeavesTheTimeKnobsOnTheSyncedPair) {
    FxPanelRig rig(DelGUI::kSectionId, DelGUI::make);
    rig.effect.parameters = {{267, 0.3f}, {268, 0.6f}, {269, 7 * kStep}, {270, 20 * kStep}, {272, 1.f}};
    // Sync, 272, comes after all four times, so the panel has to end on the right pair although it
    // did not yet know the mode when the times arrived.
    for (int32_t i = 267; i <= 278; ++i) rig.panel->parameterChanged(i, rig.effect.getParameter(i));
    EXPECT_FLOAT_EQ(rig.panel->getKnob(0)->getValue(), 7 * kStep * 1000.f / 21.f);
    EXPECT_FLOAT_EQ(rig.panel->getKnob(1)->getValue(), 20 * kStep * 1000.f / 21.f);
    EXPECT_EQ(rig.panel->getKnob(0)->getParameterIndex(), 269);
    EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(9)->getValue(), 1.f);
    // Whichever of a knob's two parameters changed last sets its position.
    rig.panel->parameterChanged(P::del_timeL, 0.8f);
    EXPECT_FLOAT_EQ(rig.panel->getKnob(0)->getValue(), 0.8f);
    rig.panel->parameterChanged(P::del_stimeL, 10 * kStep);
    // 0.04761905 is 1 / 21, so entry 10 puts the knob near 0.477.
    EXPECT_FLOAT_EQ(rig.panel->getKnob(0)->getValue(), 10 * kStep * 1000.f * 0.04761905f);
    EXPECT_TRUE(rig.effect.setParameters.empty());
}
