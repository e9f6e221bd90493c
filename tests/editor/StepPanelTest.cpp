// The step-modulator panel: its controls at their places at every scale, control edits to
// parameters, parameters to controls and curves, the start/end/drag rules, copy, paste and
// reverse, the XY pad, the playing-step light from the engine status, idle rebuilding, a picture.
#include <gtest/gtest.h>

#include "LfoArpStepRig.h"
#include "core/ParameterIndexes.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/CXypad.h"
#include "editor/PanelLayout.h"
#include "editor/panels/ArpGUI.h"
#include "editor/panels/LfoGUI.h"
#include "editor/panels/StpGUI.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSwitchBase.h"

using namespace edtest;

namespace {

// Drives a complete StpGUI panel inside a test frame, with a recording effect in place of the real
// one. Edits travel two ways: turning or clicking a control makes the panel write to the effect,
// where setParameters, statusShown and undoList record it, while parameterChanged() brings values
// in from outside and updates controls and curves. Curve changes are first marked as pending and
// then rebuilt by the frame's idle pass, so tests that read samples or pixels call idle()
// beforehand. Steps are counted from 0 in the helpers but from 1 in the parameter names, so
// setStep(2, ...) feeds stp1_start3.
struct StepRig : ModPanelRig<StpGUI> {
    // The lambda captures id and first by value and builds the panel for the base class. The body
    // then enters that panel in the effect's section table under the same id, so it needs the base
    // to be constructed first.
    explicit StepRig(float scale = 1.f, int32_t theme = 0, int32_t id = 13, int32_t first = P::stp1_first)
        : ModPanelRig(scale, theme, id == 13 ? 15 : 29, [id, first](PanelEffect* e, const CRect& r, CFrame* f, CBitmap* bg) {
              return new StpGUI(e, id, first, r, f, bg);
          }) {
        effect.sectionTable[id] = panel;
    }
    // A step's levels and control point as the editor delivers them.
    void setStep(int32_t k, float start, float end, float cx, float cy, int32_t first = P::stp1_first) {
        // The four values lie in separate blocks of parameters, each indexed by k, so one offset
        // from first reaches a step in either modulator. A caller working on the second one has to
        // pass its first parameter here as well.
        panel->parameterChanged(first + StpGUI::kStart + k, start);
        panel->parameterChanged(first + StpGUI::kEnd + k, end);
        panel->parameterChanged(first + StpGUI::kCurveX + k, cx);
        panel->parameterChanged(first + StpGUI::kCurveY + k, cy);
    }
    // Plays both edges of a click, 1 for down and 0 for up, so the button is back at rest before
    // the next press.
    void press(int32_t tag) {
        CKickButton* b = panel->getKickButton(tag);
        turn(b, 1.f);
        turn(b, 0.f);
    }
    // Shift-clicks the step's start knob one pixel inside its corner. The modifier makes the panel
    // select the step instead of starting a drag, so the knob's value is left alone. The rectangle
    // is taken in frame coordinates because the events go to the frame.
    void select(int32_t k) {
        CKnob* knob = panel->getKnob(StpGUI::kStartKnob + k);
        CRect r = knob->getFrameRect();
        CPoint at(r.left + 1, r.top + 1);
        frame->onMouseDown(at, CButtonState(kLButton | kShift));
        frame->onMouseUp(at, CButtonState(kLButton | kShift));
    }
};

}  // namespace

TEST(StepPanel, BuildsAtEveryScaleWithTheControlsAtTheirPlaces) {
    for (float s : {1.f, 1.5f, 2.f}) {
        StepRig rig(s);
        StpGUI& p = *rig.panel;
        // Positions are cut to whole pixels after scaling, not rounded: 11 * 1.5 = 16.5 gives 16.
        auto at = [s](double x, double y) { return CPoint(int(x * s), int(y * s)); };
        struct Spot { CView* view; CPoint where; const char* what; };
        // Steps sit in two rows of eight, 36 apart across and 47 apart down, so index 9 is column
        // 1 of the lower row. The end knob does not keep one offset within its cell: it starts at
        // 44 in step 1 but at 45 + 36 = 81 in step 10.
        const Spot spots[] = {
            {p.getKnob(StpGUI::kRateKnob), at(11, 108), "rate knob"},
            {p.getOnOffButton(StpGUI::kLoopButton), at(150, 162), "loop"},
            {p.getKickButton(StpGUI::kReverse), at(292, 149), "reverse"},
            {p.getVerticalSwitch(StpGUI::kRepeatSwitch), at(198, 121), "repeat switch"},
            {p.getOptionMenu(StpGUI::kTimeMenu), at(62, 126), "time menu"},
            {p.getOptionMenu(StpGUI::kLastMenu), at(108, 162), "last step menu"},
            {p.getKnob(StpGUI::kStartKnob + 0), at(21, 19), "start knob of step 1"},
            {p.getKnob(StpGUI::kEndKnob + 0), at(44, 19), "end knob of step 1"},
            {p.getKnob(StpGUI::kEndKnob + 9), at(45 + 36, 19 + 47), "end knob of step 10"},
            {p.getKnob(StpGUI::kDragArea + 15), at(33 + 36 * 7, 19 + 47), "drag area of step 16"},
            {p.getMovieBitmap(StpGUI::kPlayingLight + 8), at(26, 17 + 47), "playing light of step 9"},
            {p.getMovieBitmap(StpGUI::kSelectedLight + 3), at(21 + 108, 20), "selected light of step 4"},
            {p.getWaveDisplay(StpGUI::kStepDisplay + 10), at(21 + 72, 19 + 47), "curve of step 11"},
            {p.getWaveDisplay(StpGUI::kEditorDisplay), at(218, 121), "editor curve"},
            {p.getXyPad(StpGUI::kPad), at(217, 120), "XY pad"},
        };
        for (const Spot& spot : spots) {
            // Stops the test on a missing control, since the next line reads through the pointer.
            ASSERT_NE(spot.view, nullptr) << spot.what << " at scale " << s;
            EXPECT_EQ(spot.view->getViewSize().getTopLeft(), spot.where) << spot.what << " at scale " << s;
        }
        // The width is the difference of two truncated edges, at 1.5 that is 85 - 31 = 54, one
        // more than the 53 points of the step's curve.
        EXPECT_EQ(p.getWaveDisplay(StpGUI::kStepDisplay)->getViewSize().getWidth(), int(57 * s) - int(21 * s));
        EXPECT_EQ(p.getCurve(0).pointCount, StepCurve::stepPointCount(s));
        EXPECT_EQ(p.getCurve(StpGUI::kEditorCurve).pointCount, StepCurve::editorPointCount(s));
        EXPECT_EQ(p.getKnob(StpGUI::kStartKnob + 4)->getParameterIndex(), P::stp1_start5);
        // A drag area moves several parameters of its step together, so it carries no single index
        // and the panel has to handle its edits itself.
        EXPECT_EQ(p.getKnob(StpGUI::kDragArea + 4)->getParameterIndex(), -1);
        // A new panel starts with step 1 both selected and lit as playing, before any status has
        // been read.
        EXPECT_EQ(p.getMovieBitmap(StpGUI::kSelectedLight)->getValue(), 1.f);
        EXPECT_EQ(p.getMovieBitmap(StpGUI::kPlayingLight)->getValue(), 1.f);
        EXPECT_EQ(p.getOptionMenu(StpGUI::kTimeMenu)->getNbEntries(), 21);
        EXPECT_EQ(p.getOptionMenu(StpGUI::kModeMenu)->getMenuStyle() & 1024, 1024) << "check marks";
        // A new panel asks for idle time because its curves are still waiting for their first
        // rebuild.
        EXPECT_TRUE(p.wantsIdle());
    }
}

// The records are emptied before each turn so that they describe that turn alone. A start or end
// knob may also write the step's control point, so the control's own parameter is expected last in
// the list, and the status display is expected exactly once.
TEST(StepPanel, TurningAControlSetsItsParameter) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    struct Case { CControl* control; float value; int32_t index; const char* what; };
    const Case cases[] = {
        {p.getKnob(StpGUI::kRateKnob), 0.3f, P::stp1_rate, "rate (mode free)"},
        {p.getOnOffButton(StpGUI::kMonoButton), 1.f, P::stp1_mono, "mono"},
        {p.getOnOffButton(StpGUI::kRetriggerButton), 0.f, P::stp1_rtrg, "retrigger"},
        {p.getOnOffButton(StpGUI::kLoopButton), 1.f, P::stp1_loop, "loop"},
        {p.getKnob(StpGUI::kStartKnob + 5), 0.4f, P::stp1_start6, "start of step 6"},
        {p.getKnob(StpGUI::kEndKnob + 12), 0.9f, P::stp1_end13, "end of step 13"},
    };
    for (const Case& c : cases) {
        rig.effect.setParameters.clear();
        rig.effect.statusShown.clear();
        rig.turn(c.control, c.value);
        ASSERT_FALSE(rig.effect.setParameters.empty()) << c.what;
        EXPECT_EQ(rig.effect.setParameters.back().first, c.index) << c.what;
        EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, c.value) << c.what;
        ASSERT_EQ(rig.effect.statusShown.size(), 1u) << c.what;
        EXPECT_EQ(rig.effect.statusShown[0], c.index) << c.what;
    }
    // The last row of the table turned end knob index 12, which is step 13.
    EXPECT_EQ(p.getSelectedStep(), 12) << "an end knob selects its step";

    // The note-value menu: entry 13 ("1/8") stores 13/999 and shows on display 13.
    rig.choose(p.getOptionMenu(StpGUI::kTimeMenu), 13);
    EXPECT_EQ(rig.effect.setParameters.back().first, P::stp1_time);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 13 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(StpGUI::kTimeDisplay)), "1/8");

    // Once the mode is "sync", the rate knob writes the note value instead.
    rig.choose(p.getOptionMenu(StpGUI::kModeMenu), 1);
    EXPECT_EQ(rig.effect.setParameters.back().first, P::stp1_mode);
    // The same knob wrote stp1_rate in the table above; choosing the mode from the menu is enough
    // to redirect it. A full turn gives 21 * 0.001 = 0.021, a scale written out here separately
    // from the kMenuStep used by the menus.
    rig.turn(p.getKnob(StpGUI::kRateKnob), 1.f);
    EXPECT_EQ(rig.effect.setParameters.back().first, P::stp1_time);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 21 * 1.f * 0.001f);
}

// Checks that the first parameter and the section id both take effect: start knob 0 writes exactly
// the first parameter, and the id picks the status slot. The slots hold different steps, 7 and 3,
// so reading the wrong one would show.
TEST(StepPanel, TheSecondModulatorWritesItsOwnParameters) {
    StepRig rig(1.f, 0, 18, P::stp2_first);
    rig.turn(rig.panel->getKnob(StpGUI::kStartKnob), 0.6f);
    EXPECT_EQ(rig.effect.setParameters.back().first, P::stp2_first);
    rig.effect.status.values[1] = 7;
    rig.effect.status.values[0] = 3;
    EXPECT_TRUE(rig.panel->followEngineStatus());
    EXPECT_EQ(rig.panel->getPlayingStep(), 7) << "section 18 reads the second status value";
}

TEST(StepPanel, ParameterChangesReachControlsAndCurves) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    p.parameterChanged(P::stp1_start4, 0.25f);
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kStartKnob + 3)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kDragArea + 3)->getValue(), 0.25f);
    // The defaults join neighbouring steps: an end knob defaults to the next step's start, and a
    // start knob to the previous step's end. Each level change therefore has to update a knob of
    // another step too, with step 16 and step 1 treated as neighbours.
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kEndKnob + 2)->getDefaultValue(), 0.25f) << "step 3's end defaults to step 4's start";
    p.parameterChanged(P::stp1_end4, 0.75f);
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kEndKnob + 3)->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kStartKnob + 4)->getDefaultValue(), 0.75f);
    p.parameterChanged(P::stp1_end16, 0.5f);
    EXPECT_FLOAT_EQ(p.getKnob(StpGUI::kStartKnob + 0)->getDefaultValue(), 0.5f) << "step 16 wraps to step 1";
    p.parameterChanged(P::stp1_rep4, 0.5f);
    EXPECT_EQ(p.getCurve(3).repeat, 3);
    p.parameterChanged(P::stp1_hold4, 1.f);
    EXPECT_TRUE(p.getCurve(3).hold);
    // Each step has its own bit in the pending mask, bit 3 for step 4, so several changes to one
    // step cost a single rebuild.
    EXPECT_NE(p.getPendingSteps() & (1 << 3), 0) << "changes only mark the step";
    p.parameterChanged(P::stp1_mono, 1.f);
    EXPECT_FLOAT_EQ(p.getOnOffButton(StpGUI::kMonoButton)->getValue(), 1.f);
    // The parameter counts steps from 0 and the display from 1, so 15 menu steps read as "16".
    p.parameterChanged(P::stp1_stop, 15 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(StpGUI::kLastDisplay)), "16");
    p.parameterChanged(P::stp1_time, 13 * Section::kMenuStep);
    p.parameterChanged(P::stp1_mode, 1 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(StpGUI::kModeDisplay)), "sync");
    EXPECT_EQ(p.getKnob(StpGUI::kRateKnob)->getParameterIndex(), P::stp1_time) << "synchronised: the knob stands for the note value";
    p.parameterChanged(P::stp1_mode, 0.f);
    EXPECT_EQ(p.getKnob(StpGUI::kRateKnob)->getParameterIndex(), P::stp1_rate);
    p.parameterChanged(P::stp1_last + 1, 1.f);  // beyond the panel: nothing

    // The idle pass rebuilds the pending steps once, under the effect's lock, and stops asking.
    rig.frame->idle();
    // The mask is empty after one pass, and wantsIdle() turns false with it. The samples then run
    // from the new start 0.25 to the new end 0.75, which shows that the rebuild took the values
    // passed in above.
    EXPECT_EQ(p.getPendingSteps(), 0);
    EXPECT_FALSE(p.wantsIdle());
    const StepCurve& c = p.getCurve(3);
    EXPECT_FLOAT_EQ(c.samples[0], 0.25f);
    EXPECT_FLOAT_EQ(c.samples[c.pointCount - 1], 0.75f);
}

// Zero and below count as 1, values up to a third as 2, and the change from 3 to 4 falls between
// 0.7 and 0.71. The stored thirds must come back as their own counts: 1/3 gives 2, 2/3 gives 3 and
// 1 gives 4.
TEST(StepPanel, RepeatValuesGiveTheirCounts) {
    struct Case { float v; int count; };
    for (const Case c : {Case{0.f, 1}, Case{-0.1f, 1}, Case{0.2f, 2}, Case{0.33333334f, 2}, Case{0.34f, 3}, Case{0.5f, 3},
                         Case{0.66666667f, 3}, Case{0.7f, 3}, Case{0.71f, 4}, Case{1.f, 4}})
        EXPECT_EQ(StpGUI::repeatCount(c.v), c.count) << c.v;
}

TEST(StepPanel, StartEndAndDragAreaKeepTheControlPointBetweenTheLevels) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    // Equal levels 0.2 with the control point at 0.5: the point moves to the new start.
    rig.setStep(2, 0.2f, 0.2f, 0.5f, 0.5f);
    rig.turn(p.getKnob(StpGUI::kStartKnob + 2), 0.6f);
    // With equal levels the point's relative height would be (0.5 - 0.2) / 0, so there is no
    // proportion to keep and the point goes to the new start.
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_crvY3), 0.6f);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_start3), 0.6f);

    // Levels 0.2 -> 0.8, point at 0.5 (half-way): a new start 0.4 keeps it half-way, 0.6.
    rig.setStep(4, 0.2f, 0.8f, 0.5f, 0.5f);
    rig.turn(p.getKnob(StpGUI::kStartKnob + 4), 0.4f);
    // The point's share of the way is (0.5 - 0.2) / (0.8 - 0.2) = 0.5, and applied to the new
    // levels it gives 0.4 + 0.5 * (0.8 - 0.4) = 0.6.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY5), 0.6f, 1e-6);
    // The end knob likewise: end 0.2 puts it half-way between 0.2 and 0.2.
    rig.turn(p.getKnob(StpGUI::kEndKnob + 4), 0.2f);
    // The expected value uses the start 0.2 given by setStep, not the 0.4 just turned in: 0.2 +
    // 0.5 * (0.2 - 0.2) = 0.2, where a start of 0.4 would give 0.3.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY5), 0.2f, 1e-6);

    // Dragging the step moves everything by the same amount while it fits.
    rig.setStep(6, 0.3f, 0.5f, 0.5f, 0.7f);
    rig.effect.setParameters.clear();
    rig.turn(p.getKnob(StpGUI::kDragArea + 6), 0.4f);
    // The drag area carries the start level, so turning it from 0.3 to 0.4 is a shift of 0.1: the
    // end goes from 0.5 to 0.6 and the point from 0.7 to 0.8.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_end7), 0.6f, 1e-6);
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY7), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_start7), 0.4f);
    // ... and changes nothing when the control point would leave 0..1.
    rig.effect.setParameters.clear();
    // The shift is 0.7 - 0.3 = 0.4. The end would still fit at 0.9, but the point would reach 1.1,
    // so the whole move is refused and not even the start is written.
    rig.turn(p.getKnob(StpGUI::kDragArea + 6), 0.7f);
    EXPECT_TRUE(rig.effect.setParameters.empty());
}

TEST(StepPanel, CopyPasteAndReverse) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    rig.setStep(1, 0.1f, 0.9f, 0.3f, 0.6f);
    p.parameterChanged(P::stp1_rep2, 1.f / 3.f);
    p.parameterChanged(P::stp1_hold2, 1.f);
    rig.select(1);
    EXPECT_EQ(p.getSelectedStep(), 1) << "a modifier click selects the step";
    rig.press(StpGUI::kCopy);
    EXPECT_FLOAT_EQ(p.getClipboard().start, 0.1f);
    // The clipboard holds the repeat as a count, so the 1/3 passed in arrives as 2.
    EXPECT_EQ(p.getClipboard().repeat, 2);
    EXPECT_TRUE(p.getClipboard().hold);

    // Paste on step 16 writes step 16 and selects step 1.
    rig.select(15);
    // Emptied so that the values read below can come only from the paste.
    rig.effect.setParameters.clear();
    rig.press(StpGUI::kPaste);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_start16), 0.1f);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_end16), 0.9f);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_crvX16), 0.3f);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_crvY16), 0.6f);
    // The count 2 is turned back into its parameter value, (2 - 1) / 3, so a pasted step reads as
    // the same count again.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_rep16), 0.33333334f, 1e-6);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_hold16), 1.f);
    // Pasting moves the selection one step on, which lets repeated pastes fill a row of steps;
    // after step 16 it wraps to step 1, and the selection light moves with it.
    EXPECT_EQ(p.getSelectedStep(), 0);
    EXPECT_EQ(p.getMovieBitmap(StpGUI::kSelectedLight + 0)->getValue(), 1.f);
    EXPECT_EQ(p.getMovieBitmap(StpGUI::kSelectedLight + 15)->getValue(), 0.f);

    // Reverse: start 0.2, end 0.8, controlX 0.3 -> start 0.8, end 0.2, controlX 0.7.
    rig.setStep(5, 0.2f, 0.8f, 0.3f, 0.4f);
    rig.select(5);
    rig.press(StpGUI::kReverse);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_start6), 0.8f);
    EXPECT_FLOAT_EQ(rig.effect.lastSet(P::stp1_end6), 0.2f);
    // Running the step backwards mirrors the point across the step, 1 - 0.3 = 0.7, while its
    // height is a level and stays as it was.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvX6), 0.7f, 1e-6);
    EXPECT_NEAR(p.getCurve(5).controlY, 0.4f, 1e-6) << "controlY unchanged";
}

TEST(StepPanel, TheXyPadEditsTheSelectedStepsControlPointAsOneUndoStep) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    rig.setStep(2, 0.f, 1.f, 0.5f, 0.5f);
    // The pad works on the selected step, so step 3 has to be selected before the drag.
    rig.select(2);
    rig.effect.setParameters.clear();
    rig.effect.undoList.clear();
    CXypad* pad = p.getXyPad(StpGUI::kPad);
    CPoint from(240, 150), to(260, 131);
    rig.frame->onMouseDown(from, CButtonState(kLButton));
    rig.frame->onMouseMoved(to, CButtonState(kLButton));
    rig.frame->onMouseUp(to, CButtonState(kLButton));
    // The pad starts at x 217 and spans 71 pixels, so the drag ends at 43 / 71, about 0.606. Mouse
    // y grows downwards while controlY grows upwards, hence the 1 minus; mouse row 131 counts as
    // 130, giving 1 - 10 / 55, about 0.818.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvX3), (260.f - 217.f) / 71.f, 1e-5);
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY3), 1.f - (130.f - 120.f) / 55.f, 1e-5);
    // The drag changes two parameters but leaves one entry, so a single undo has to restore both,
    // along with the pad's handle.
    EXPECT_EQ(rig.effect.undoList.size(), 1u);
    // Undo puts the point back and writes both parameters again.
    rig.effect.undo();
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvX3), 0.5f, 1e-5);
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY3), 0.5f, 1e-5);
    EXPECT_NEAR(pad->getX(), 0.5f, 1e-5);
    // A Ctrl-click straightens the curve: the point half-way between the levels.
    rig.setStep(2, 0.2f, 0.6f, 0.9f, 0.9f);
    // setStep() only marks the step as changed, so an idle pass brings its curve up to date before
    // the click.
    rig.frame->idle();
    CPoint at(230, 160);
    rig.frame->onMouseDown(at, CButtonState(kLButton | kControl));
    // The clicked position plays no part: x 230 would give 13 / 71, about 0.18, but the point goes
    // to the middle at (0.2 + 0.6) / 2 = 0.4. It happens on the press, with no release sent.
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvX3), 0.5f, 1e-6);
    EXPECT_NEAR(rig.effect.lastSet(P::stp1_crvY3), 0.4f, 1e-6);
}

TEST(StepPanel, ThePlayingStepLightFollowsTheEngineStatus) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    auto lit = [&p](int k) { return p.getMovieBitmap(StpGUI::kPlayingLight + k)->getValue() > 0.5f; };
    rig.effect.status.values[0] = 5;
    // The return value tells whether the lights changed. The panel starts with step 1 lit, so
    // status 5 must switch that light off as well as its own on.
    EXPECT_TRUE(p.followEngineStatus());
    EXPECT_TRUE(lit(5));
    EXPECT_FALSE(lit(0));
    EXPECT_FALSE(p.followEngineStatus()) << "the same step twice changes nothing";
    rig.effect.status.values[0] = 16;
    // Steps run from 0 to 15, so 16 names none of them and the last light stays on.
    EXPECT_FALSE(p.followEngineStatus());
    EXPECT_TRUE(lit(5)) << "16 or more leaves the lights";
    rig.effect.statusBound = false;
    EXPECT_FALSE(p.followEngineStatus()) << "no status block, nothing to show";
}

TEST(StepPanel, DrawsItsPanel) {
    StepRig rig(1.5f, 3);
    StpGUI& p = *rig.panel;
    for (int k = 0; k < 16; ++k) {
        // Starts rise from 0 to 1 while ends fall from 1 to 0, and the repeat values cycle through
        // counts 1 to 4, so the picture holds many different curves. Index 9 alone is a hold step.
        const float a = float(k) / 15.f;
        rig.setStep(k, a, 1.f - a, 0.2f + 0.04f * float(k), k % 3 == 0 ? 1.f : 0.3f);
        p.parameterChanged(P::stp1_rep1 + k, float(k % 4) / 3.f);
        p.parameterChanged(P::stp1_hold1 + k, k == 9 ? 1.f : 0.f);
    }
    p.parameterChanged(P::stp1_time, 13 * Section::kMenuStep);
    p.parameterChanged(P::stp1_mode, 2 * Section::kMenuStep);
    p.parameterChanged(P::stp1_start, 0.f);
    p.parameterChanged(P::stp1_stop, 15 * Section::kMenuStep);
    p.refreshGraphics();
    // Step 5 is selected here so that bending step 2 further down leaves the large editor curve as
    // it is.
    rig.select(4);
    rig.effect.status.values[0] = 9;
    p.followEngineStatus();
    rig.frame->idle();
    rig.png("step_panel.png");
    // Bending step 2's curve (its levels and knobs stay) changes pixels of its display only.
    CBitmap* before = rig.frame->renderToBitmap();
    p.parameterChanged(P::stp1_crvX2, 0.9f);
    p.parameterChanged(P::stp1_crvY2, 0.f);
    // The new control point reaches the display through the rebuild in the idle pass, so it must
    // run before the second picture is taken.
    rig.frame->idle();
    CBitmap* after = rig.frame->renderToBitmap();
    const CRect r = p.getWaveDisplay(StpGUI::kStepDisplay + 1)->getViewSize();
    int inside = 0, outside = 0;
    for (int y = 0; y < int(before->getHeight()); ++y)
        for (int x = 0; x < int(before->getWidth()); ++x) {
            // Pixels that differ by no more than the tolerance of 8 count as unchanged.
            if (near(before->getPixel(x, y), after->getPixel(x, y), 8)) continue;
            // Antialiased strokes may touch the pixel next to the display's edge.
            const CRect near2(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
            // A changed pixel in the two-pixel border around the display is counted in neither
            // total, so the outside count can be required to be exactly 0.
            if (r.pointInside(CPoint(x, y))) ++inside;
            else if (!near2.pointInside(CPoint(x, y))) ++outside;
        }
    // A minimum inside the display is needed too, or a curve that was never redrawn would pass.
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    // The test holds a reference to both rendered pictures and has to release them itself.
    before->forget();
    after->forget();
}

TEST(StepPanel, TheLayoutFactoryBuildsTheModulationPanelsAtTheirPlaces) {
    // The step modulators, the arpeggiator and two LFOs through their makers, with the
    // performance panel shown (112 pixels to the right) at 150 percent.
    PanelEffect effect;
    effect.scale = 1.5f;
    effect.themedShift = CPoint(0, 0);
    giveImages(effect, 0, 2);
    auto* frame = new CFrame(CRect(0, 0, 1536, 803));
    // Starts out all null; the factory enters each new section under its id, which is compared
    // with the returned pointer below.
    Section* table[PanelLayout::kSectionCount] = {};
    struct Case { int32_t id; PanelLayout::SectionMaker maker; int32_t first; int x; };
    const Case cases[] = {
        {13, StpGUI::create, 442, 55}, {18, StpGUI::create, 546, 382}, {19, ArpGUI::create, 650, 382},
        {11, LfoGUI::create, 177, 55}, {17, LfoGUI::create, 225, 382},
    };
    for (const Case& c : cases) {
        Section* s = PanelLayout::create(c.id, table, &effect, frame, 1.5, true, c.maker);
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_EQ(table[c.id], s);
        EXPECT_EQ(s->getSectionId(), c.id);
        EXPECT_EQ(s->getFirstParameter(), c.first);
        // The performance panel's 112 is added before scaling and the result is cut to whole
        // pixels: (112 + 55) * 1.5 = 250.5 gives 250, and 300 * 1.5 = 450.
        EXPECT_EQ(s->getViewSize().getTopLeft(), CPoint(int((112 + c.x) * 1.5), int(300 * 1.5))) << c.id;
        EXPECT_EQ(s->getViewSize().getWidth(), effect.getBitmap(15)->getWidth()) << c.id;
        // The page selector adds these panels; the factory does not.
        EXPECT_FALSE(frame->isChild(s)) << c.id;
        // The frame never took the section as a child, so the test releases it itself, ahead of
        // the frame.
        s->forget();
    }
    frame->forget();
}

// The panel takes modifier clicks on the step knobs for itself, ahead of the knob's own reaction
// to them. The rate knob belongs to no step, so its clicks must pass through to the knob
// unchanged.
TEST(StepPanel, ModifierClicksSelectStepsButLeaveOtherKnobsToDrag) {
    StepRig rig;
    StpGUI& p = *rig.panel;
    // Ctrl-click on step 7's end knob: the step is selected, the knob keeps its value.
    CKnob* end = p.getKnob(StpGUI::kEndKnob + 6);
    end->setValue(0.3f);
    CRect r = end->getFrameRect();
    CPoint at(r.left + 2, r.top + 2);
    rig.frame->onMouseDown(at, CButtonState(kLButton | kControl));
    rig.frame->onMouseUp(at, CButtonState(kLButton | kControl));
    EXPECT_EQ(p.getSelectedStep(), 6);
    EXPECT_FLOAT_EQ(end->getValue(), 0.3f) << "no reset to the default";
    // Shift on the rate knob is not taken: the knob drags, 50 times finer.
    CKnob* rate = p.getKnob(StpGUI::kRateKnob);
    rate->setValue(0.5f);
    r = rate->getFrameRect();
    // The pointer moves 100 pixels straight up, which raises the value.
    CPoint from(r.left + 5, r.top + 5), to(r.left + 5, r.top + 5 - 100);
    rig.frame->onMouseDown(from, CButtonState(kLButton | kShift));
    rig.frame->onMouseMoved(to, CButtonState(kLButton | kShift));
    rig.frame->onMouseUp(to, CButtonState(kLButton | kShift));
    // A full turn takes 200 pixels, and Shift makes that 200 * 50 = 10000, so 100 pixels add 0.01
    // and the knob ends at 0.51.
    EXPECT_NEAR(rate->getValue(), 0.5f + 100.f / (200.f * 50.f), 1e-5);
    EXPECT_EQ(rig.effect.setParameters.back().first, P::stp1_rate);
}
