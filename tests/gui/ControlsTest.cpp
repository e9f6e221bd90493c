/*
 * Drives the knob, rocker, buttons, switches, slider, text edit and check box with synthetic
 * events, with no window opened, and checks what they hold and what they report. A test builds a
 * CFrame, adds a control wired to a Recorder, and sends mouse, wheel or key events to the frame,
 * which routes them to the control. The control's own state is then compared with the log and
 * values the Recorder collected on the way. Order matters: logs are cleared after the set-up calls
 * so that they hold just the gesture under test. Controls are not released one by one; the closing
 * frame->forget() ends their use, while the Recorder they report to still exists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/GuiTestUtil.h"
#include "platform/gui/CCheckBox.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/gui/CSlider.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

using namespace guitest;

namespace {
// The knob covers 40 x 40 pixels with its centre at (120, 120), the point where the drags below
// start. The frame is given up in TearDown, before the fixture's members are destroyed, so the
// editor and listener it points to outlive it.
struct KnobTest : ::testing::Test {
    EditorLog editor;
    Recorder rec;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 400), &editor);
    CKnob* knob = nullptr;
    void SetUp() override {
        knob = new CKnob(CRect(100, 100, 140, 140), &rec, 7);
        knob->setDefaultValue(0.5f);
        frame->addView(knob);
    }
    void TearDown() override { frame->forget(); }
    // The three helpers go through the frame rather than the knob, so moves far outside the knob
    // still test the frame's routing to the control that took the press.
    void press(CPoint p, int32_t buttons) { frame->onMouseDown(p, CButtonState(buttons)); }
    void move(CPoint p, int32_t buttons) { frame->onMouseMoved(p, CButtonState(buttons)); }
    void release(CPoint p, int32_t buttons) { frame->onMouseUp(p, CButtonState(buttons)); }
};
}

// Edits nest: two begins and two ends give one pair of reports, from the outermost calls. The
// first half runs with the knob's initial parameter index, the second with index 42, where the
// frame's editor is told too.
TEST_F(KnobTest, NestedEditsReachListenerAndFrameOnceAndOnlyWithAParameterIndex) {
    knob->beginEdit();
    knob->beginEdit();
    knob->endEdit();
    knob->endEdit();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(editor.log.empty()) << "parameter index -1 never calls the frame";
    knob->setParameterIndex(42);
    knob->beginEdit();
    knob->beginEdit();
    knob->endEdit();
    knob->endEdit();
    // The editor's log was still empty before this half, so it holds this one pair. The listener's
    // log was not cleared and now ends with its second pair.
    EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 42", "end 42"}));
    EXPECT_EQ(rec.log.back(), "end") << "the frame hears the end before the listener";
}

TEST_F(KnobTest, ResetPressesSetTheDefaultInsideOneEdit) {
    struct Case { const char* name; int32_t buttons; bool resets; };
    // A reset takes the left button alone, with either a double click or Control. Adding Shift to
    // Control, or the right button to the double click, makes it an ordinary press.
    const Case cases[] = {
        {"double click", kLButton | kDoubleClick, true},
        {"control click", kLButton | kControl, true},
        {"control and shift", kLButton | kControl | kShift, false},
        {"right double click", kRButton | kDoubleClick, false},
        {"left and right double click", kLButton | kRButton | kDoubleClick, false},
    };
    for (const auto& c : cases) {
        // 0.8 is away from the default, so a reset has a change to report. The value is set before
        // the log is cleared, which keeps this call out of the comparison.
        knob->setValue(0.8f);
        rec.log.clear();
        rec.values.clear();
        press(CPoint(120, 120), c.buttons);
        release(CPoint(120, 120), c.buttons);
        if (c.resets) {
            EXPECT_FLOAT_EQ(knob->getValue(), 0.5f) << c.name;
            EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "change", "end"})) << c.name;
        } else {
            // Without a reset the press may still act as a drag, so the check only rules out the
            // pair that marks a reset: a reported change and a value of exactly 0.5.
            EXPECT_EQ(rec.count("change") > 0 && knob->getValue() == 0.5f, false) << c.name;
        }
    }
    // Already at the default: the press is consumed and nothing is reported.
    knob->setValue(0.5f);
    rec.log.clear();
    press(CPoint(120, 120), kLButton | kDoubleClick);
    EXPECT_TRUE(rec.log.empty());
}

// Both the frame's circular mode and Alt would otherwise pick how the pointer is read;
// setLinearDrag() on the knob overrides them, so both passes must end at the same value.
TEST_F(KnobTest, LinearDragWinsOverCircularModeAndAlt) {
    frame->setKnobMode(kCircularMode);
    knob->setLinearDrag();
    for (int32_t mods : {0, int32_t(kAlt)}) {
        knob->setValue(0.2f);
        press(CPoint(120, 120), kLButton | mods);
        move(CPoint(120, 70), kLButton | mods);  // 50 pixels up
        release(CPoint(120, 70), mods);
        // 200 pixels make the full range: 50 / 200 = 0.25, added to the starting 0.2.
        EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5) << "modifiers " << mods;
    }
    knob->setValue(0.2f);
    press(CPoint(120, 120), kLButton);
    move(CPoint(160, 120), kLButton);  // 40 right
    move(CPoint(160, 140), kLButton);  // then 20 down
    release(CPoint(160, 140), 0);
    // The axes add up: 0.2 + 40 / 200 - 20 / 200 = 0.3.
    EXPECT_NEAR(knob->getValue(), 0.3f, 1e-5) << "right adds, down subtracts";
}

TEST_F(KnobTest, ShiftMakesTheDragFinerByTheZoomFactorFromWhereItWasPressed) {
    knob->setLinearDrag();
    // The factor stretches the 200 pixels of the full range to 200 * 50 = 10000 while Shift is
    // held.
    knob->setZoomFactor(50);
    knob->setValue(0.f);
    press(CPoint(120, 120), kLButton | kShift);
    // The pointer ends far outside the 400 x 400 frame; the knob goes on following it because the
    // button is still down.
    move(CPoint(5120, 120), kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-4) << "5000 of 10000 pixels";
    // Releasing Shift mid-drag re-anchors: 100 more pixels now count 200 to the range.
    move(CPoint(5120, 20), kLButton);
    move(CPoint(5120, -80), kLButton);
    // At the fine rate the 200 pixels moved since Shift was released would add just 0.02 and leave
    // about 0.52; reaching 1 shows the normal rate is back.
    EXPECT_NEAR(knob->getValue(), 1.0f, 1e-4);
    release(CPoint(5120, -80), 0);
}

// In circular mode the press itself sets the value from the angle around the knob's centre, so no
// move is needed here. Starting from 0 shows that the 0.5 comes from the press.
TEST_F(KnobTest, CircularModeFollowsTheAngleWithoutLinearDrag) {
    frame->setKnobMode(kCircularMode);
    knob->setValue(0.f);
    press(CPoint(120, 100), kLButton);  // straight up: the middle of the range
    release(CPoint(120, 100), 0);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-3);
    frame->setKnobMode(kLinearMode);
    knob->setValue(0.f);
    press(CPoint(120, 100), kLButton | kAlt);  // Alt swaps back to circular
    release(CPoint(120, 100), 0);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-3);
}

TEST(Rocker, WheelOffIgnoresTheWheelButClicksStillWork) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* r = new CRockerSwitch(CRect(0, 0, 40, 20), &rec, 3, 20, nullptr);
    frame->addView(r);
    r->setWheelOff(true);
    // Asked directly and then through the frame: false both times means the wheel event is left
    // unconsumed, not swallowed silently.
    EXPECT_FALSE(r->onWheel(CPoint(10, 10), 1.f, CButtonState()));
    EXPECT_FALSE(frame->onWheel(CPoint(10, 10), 1.f, CButtonState()));
    EXPECT_TRUE(rec.log.empty());
    // x = 30 lies in the right half of the 40-pixel switch, which gives +1 for as long as the
    // button is held; the release brings it back to 0.
    CPoint right(30, 10);
    frame->onMouseDown(right, CButtonState(kLButton));
    EXPECT_FLOAT_EQ(r->getValue(), 1.f);
    frame->onMouseUp(right, CButtonState());
    EXPECT_FLOAT_EQ(r->getValue(), 0.f);
    EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f}));
    r->setWheelOff(false);
    rec.values.clear();
    EXPECT_TRUE(r->onWheel(CPoint(10, 10), -1.f, CButtonState()));
    // A wheel step has no release, so the one call reports both the deflection and the return to
    // 0.
    EXPECT_EQ(rec.values, (std::vector<float>{-1.f, 0.f}));
    frame->forget();
}

TEST(Buttons, KickOnOffAndSwitchesReportTheirValues) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 300, 100));
    auto* kick = new CKickButton(CRect(0, 0, 20, 20), &rec, 1, 20, nullptr);
    auto* onoff = new COnOffButton(CRect(30, 0, 50, 20), &rec, 2, nullptr);
    // Four positions over 100 pixels, 25 each; the vertical switch has four over 80 pixels, 20
    // each.
    auto* sw = new CHorizontalSwitch(CRect(60, 0, 160, 20), &rec, 3, 4, 20, 4, nullptr);
    auto* vs = new CVerticalSwitch(CRect(200, 0, 220, 80), &rec, 4, 4, 80, 4, nullptr);
    // The casts give the braced list one element type; with four different pointer types the loop
    // would not compile.
    for (CView* v : {static_cast<CView*>(kick), static_cast<CView*>(onoff), static_cast<CView*>(sw), static_cast<CView*>(vs)}) frame->addView(v);

    // The second point is inside the frame but on none of the four controls.
    CPoint k(10, 10), outside(250, 90);
    frame->onMouseDown(k, CButtonState(kLButton));
    EXPECT_FLOAT_EQ(kick->getValue(), 1.f);
    frame->onMouseUp(k, CButtonState());
    // The value is 1 during the press, yet the listener gets the 1 only with a release over the
    // button. That is why the drag outside below reports a lone 0.
    EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f}));
    rec.values.clear();
    frame->onMouseDown(k, CButtonState(kLButton));
    frame->onMouseMoved(outside, CButtonState(kLButton));
    frame->onMouseUp(outside, CButtonState());
    EXPECT_EQ(rec.values, (std::vector<float>{0.f})) << "released outside: no press reported";

    CPoint o(40, 10);
    frame->onMouseDown(o, CButtonState(kLButton));
    EXPECT_FLOAT_EQ(onoff->getValue(), 1.f);
    // No release comes in between: the on/off button toggles on the press itself.
    frame->onMouseDown(o, CButtonState(kLButton));
    EXPECT_FLOAT_EQ(onoff->getValue(), 0.f);

    // 60 pixels into the switch: 60 / 25 = 2.4, so position 2, counted from 0. Its value is the
    // position over the highest one, 2 / 3.
    CPoint third(60 + 60, 10);
    frame->onMouseDown(third, CButtonState(kLButton));
    frame->onMouseUp(third, CButtonState());
    EXPECT_EQ(sw->getPosition(), 2);
    EXPECT_NEAR(sw->getValue(), 2.f / 3.f, 1e-6);
    // 70 / 20 = 3.5 gives position 3, the last one.
    CPoint last(210, 70);
    frame->onMouseDown(last, CButtonState(kLButton));
    frame->onMouseUp(last, CButtonState());
    EXPECT_EQ(vs->getPosition(), 3);
    frame->forget();
}

TEST(Slider, HandleFollowsThePointerAndDoubleClickResets) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 300, 300));
    CBitmap* handle = strip(10, 8, {CColor{255, 255, 255, 255}});
    // The slider is 122 pixels high and the handle 8, which leaves the handle's top edge 114
    // pixels of travel.
    auto* s = new CVerticalSlider(CRect(10, 10, 30, 132), &rec, 1, 0, 114, handle, nullptr);
    s->setDefaultValue(0.25f);
    frame->addView(s);
    s->setValue(0.f);
    // Bottom is the minimum: the handle sits at the bottom of its travel.
    EXPECT_EQ(s->getHandleRect().top, 10 + 114);
    // Both points lie 4 pixels below the handle's top, so the pointer keeps its grip. The top goes
    // from 114 to 57 above-relative pixels, half the travel, hence 0.5.
    CPoint grab(20, 10 + 114 + 4), up(20, 10 + 57 + 4);
    frame->onMouseDown(grab, CButtonState(kLButton));
    frame->onMouseMoved(up, CButtonState(kLButton));
    frame->onMouseUp(up, CButtonState());
    EXPECT_NEAR(s->getValue(), 0.5f, 1e-5);
    frame->onMouseDown(up, CButtonState(kLButton | kDoubleClick));
    EXPECT_FLOAT_EQ(s->getValue(), 0.25f);
    // The test created the bitmap and gives up its own reference here; the frame's release does
    // not do that for it.
    handle->forget();
    frame->forget();
}

TEST(TextEdit, LimitCountsUtf8CharactersAndImmediateModeReportsEveryKey) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 200, 50));
    auto* e = new CTextEdit(CRect(0, 0, 200, 20), &rec, 11, "");
    e->setMaxLength(3);
    e->setImmediateTextChange(true);
    frame->addView(e);
    // Taking the focus starts the edit, and the text at this moment, here empty, is what Escape
    // goes back to.
    frame->setFocusView(e);
    for (int32_t cp : {0xE4, 0xF6, 0x20AC, int32_t('x')}) {  // a, o umlauts, euro sign, then one too many
        VstKeyCode k{cp, 0, 0};
        // The key over the limit is refused as text but still counts as handled, so the answer is
        // 1 all four times.
        EXPECT_EQ(frame->onKeyDown(k), 1);
    }
    // Three characters in seven bytes (2 + 2 + 3): a limit counted in bytes would have stopped
    // earlier.
    EXPECT_EQ(e->getText(), "\xC3\xA4\xC3\xB6\xE2\x82\xAC");
    EXPECT_EQ(CTextEdit::utf8Length(e->getText()), 3u);
    EXPECT_EQ(rec.count("change"), 3) << "the refused fourth key changes nothing";
    VstKeyCode back{0, VKEY_BACK, 0};
    frame->onKeyDown(back);
    // Backspace takes away the whole euro sign, all three bytes, and leaves valid UTF-8.
    EXPECT_EQ(e->getText(), "\xC3\xA4\xC3\xB6");
    VstKeyCode esc{0, VKEY_ESCAPE, 0};
    frame->onKeyDown(esc);
    EXPECT_EQ(e->getText(), "") << "escape restores the text from before the edit";
    EXPECT_EQ(frame->getFocusView(), nullptr);

    char small[4];
    e->setText("abcdef");
    // Four bytes hold three characters and the terminating zero.
    e->getText(small, sizeof small);
    EXPECT_STREQ(small, "abc");
    frame->forget();
}

TEST(TextEdit, WithoutImmediateModeTheTextIsReportedWhenTheEditEnds) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 200, 50));
    auto* e = new CTextEdit(CRect(0, 0, 200, 20), &rec, 11, "ab");
    frame->addView(e);
    CPoint p(5, 5);
    // This time a click starts the edit. The caret goes to the end, so the 'c' lands after "ab".
    frame->onMouseDown(p, CButtonState(kLButton));
    EXPECT_TRUE(e->isEditingText());
    VstKeyCode c{'c', 0, 0}, ret{0, VKEY_RETURN, 0};
    frame->onKeyDown(c);
    EXPECT_EQ(rec.count("change"), 0);
    frame->onKeyDown(ret);
    EXPECT_EQ(rec.count("change"), 1);
    EXPECT_EQ(e->getText(), "abc");
    frame->forget();
}

// Selecting and replacing text as in any text field, keys and clipboard (the frame's own, as no
// window is open here).
TEST(TextEdit, KeysSelectReplaceCutCopyAndPaste) {
    const uint8_t shift = MODIFIER_SHIFT, ctrl = MODIFIER_CONTROL;
    auto key = [](int32_t character, uint8_t virt = 0, uint8_t modifier = 0) { return VstKeyCode{character, virt, modifier}; };
    struct Case {
        const char* what;
        std::vector<VstKeyCode> keys;
        const char* text;
        const char* clipboard;  // after the keys; null: not looked at
    };
    // Each case starts from "Warm Pad 2" with the caret at the end, at 10. In the fifth, two
    // Shift+Left select 8 to 10, the plain Left drops the selection and puts the caret at 8, and
    // '!' goes in there: "Warm Pad! 2".
    const Case cases[] = {
        {"Control+A and a letter replace everything", {key('a', 0, ctrl), key('X')}, "X", nullptr},
        {"Shift+Home and Backspace erase up to the start", {key(0, VKEY_LEFT), key(0, VKEY_HOME, shift), key(0, VKEY_BACK)}, "2", nullptr},
        {"Shift+Left twice and Delete erase the last two", {key(0, VKEY_LEFT, shift), key(0, VKEY_LEFT, shift), key(0, VKEY_DELETE)}, "Warm Pad", nullptr},
        {"Shift+End from the start selects all; typing replaces it", {key(0, VKEY_HOME), key(0, VKEY_END, shift), key('Q')}, "Q", nullptr},
        {"Left without Shift ends a selection at its start", {key(0, VKEY_LEFT, shift), key(0, VKEY_LEFT, shift), key(0, VKEY_LEFT), key('!')}, "Warm Pad! 2", nullptr},
        {"Control+X cuts", {key(0, VKEY_HOME), key(0, VKEY_RIGHT, shift), key(0, VKEY_RIGHT, shift), key(0, VKEY_RIGHT, shift), key(0, VKEY_RIGHT, shift), key('x', 0, ctrl)}, " Pad 2", "Warm"},
        {"Control+C copies, Control+V pastes over the selection", {key('a', 0, ctrl), key('c', 0, ctrl), key(0, VKEY_END), key(0, VKEY_LEFT, shift), key('v', 0, ctrl)}, "Warm Pad Warm Pad 2", "Warm Pad 2"},
        {"Shift with the capital letter still selects all", {key('A', 0, ctrl | shift), key(0, VKEY_BACK)}, "", nullptr},
    };
    for (const Case& c : cases) {
        Recorder rec;
        // A new frame for each case keeps text, caret and clipboard from carrying over to the
        // next.
        auto* frame = new CFrame(CRect(0, 0, 300, 50));
        auto* e = new CTextEdit(CRect(0, 0, 300, 20), &rec, 11, "Warm Pad 2");
        frame->addView(e);
        frame->setFocusView(e);
        frame->setClipboardText("");
        for (VstKeyCode k : c.keys) EXPECT_EQ(frame->onKeyDown(k), 1) << c.what;
        EXPECT_EQ(e->getText(), c.text) << c.what;
        if (c.clipboard) {
            std::string clip;
            ASSERT_TRUE(frame->getClipboardData(0, clip)) << c.what;
            EXPECT_EQ(clip, c.clipboard) << c.what;
        }
        frame->forget();
    }
}

TEST(TextEdit, PastedTextStaysOnOneLineWithinTheLimit) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 300, 50));
    auto* e = new CTextEdit(CRect(0, 0, 300, 20), &rec, 11, "ab");
    e->setMaxLength(6);
    frame->addView(e);
    frame->setFocusView(e);
    frame->setClipboardText("c\r\nd\te\xC3\xA4\xC3\xB6");
    VstKeyCode paste{'v', 0, MODIFIER_CONTROL};
    frame->onKeyDown(paste);
    // Line break and tab become blanks; whole characters up to six in all.
    EXPECT_EQ(e->getText(), "abc d ");
    frame->onKeyDown(paste);
    EXPECT_EQ(e->getText(), "abc d ") << "full: nothing more";
    frame->forget();
}

// With the mouse: the click that starts the edit leaves the caret at the end; a double click on a
// word selects it; a drag selects the characters it passes.
TEST(TextEdit, MouseSelectsAWordOrTheCharactersDraggedOver) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 300, 50));
    auto* e = new CTextEdit(CRect(0, 0, 300, 20), &rec, 11, "Warm Pad 2");
    CFontDesc font("Arial", 12);
    // The edit must use the very font that xAfter measures with, or the computed positions would
    // miss the letters.
    e->setFont(&font);
    frame->addView(e);
    auto xAfter = [&](const char* prefix) { return CDrawContext::measureString(&font, prefix); };
    CPoint start(5, 10);
    frame->onMouseDown(start, CButtonState(kLButton));
    frame->onMouseUp(start, CButtonState());
    ASSERT_TRUE(e->isEditingText());
    // The click was at x = 5, near the first letter, yet the caret stands after all ten
    // characters.
    EXPECT_EQ(e->getCaret(), 10u);
    EXPECT_EQ(e->getSelectedText(), "");
    // Double click inside "Pad".
    CPoint pad(xAfter("Warm P") + 1, 10);
    // A full click comes before the double-click press, the sequence a real mouse delivers.
    frame->onMouseDown(pad, CButtonState(kLButton));
    frame->onMouseUp(pad, CButtonState());
    frame->onMouseDown(pad, CButtonState(kLButton | kDoubleClick));
    frame->onMouseUp(pad, CButtonState());
    EXPECT_EQ(e->getSelectedText(), "Pad");
    // Drag from the start to the end of "Warm".
    CPoint from(0, 10), to(xAfter("Warm") + 1, 10);
    frame->onMouseDown(from, CButtonState(kLButton));
    // One pixel past the 'm' is still nearest to the boundary after "Warm", so the blank stays out
    // of the selection.
    frame->onMouseMoved(to, CButtonState(kLButton));
    frame->onMouseUp(to, CButtonState());
    EXPECT_EQ(e->getSelectedText(), "Warm");
    VstKeyCode typed{'C', 0, 0};
    frame->onKeyDown(typed);
    EXPECT_EQ(e->getText(), "C Pad 2");
    // The font is a local of this test, so the edit lets go of it before the frame is released.
    e->setFont(nullptr);
    frame->forget();
}

TEST(CheckBox, ToggleOnReleaseInside) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 200, 50));
    auto* cb = new CCheckBox(CRect(0, 0, 100, 18), &rec, 5, "Confirm", nullptr);
    frame->addView(cb);
    CPoint in(5, 5), out(150, 40);
    // The first click checks the box. The second is dragged off it before the release; had it
    // toggled, the box would be unchecked at the end.
    frame->onMouseDown(in, CButtonState(kLButton));
    frame->onMouseUp(in, CButtonState());
    EXPECT_TRUE(cb->isChecked());
    frame->onMouseDown(in, CButtonState(kLButton));
    frame->onMouseMoved(out, CButtonState(kLButton));
    frame->onMouseUp(out, CButtonState());
    EXPECT_TRUE(cb->isChecked()) << "released outside: unchanged";
    frame->forget();
}
