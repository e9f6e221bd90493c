// The XY pad: dragging with one undo step per drag inside one edit gesture, clamping, Ctrl-click
// to the defaults, the right button, and undo and redo through the pad's section.
#include <gtest/gtest.h>

#include "LfoArpStepRig.h"
#include "editor/controls/CXypad.h"
#include "editor/controls/XYPadUndoItem.h"

using namespace edtest;

namespace {

// A section that owns a pad and records what the pad tells it.
struct PadSection : Section {
    // Y is kept in the upward form, 1 - getY(), because that is what a section reads from the pad.
    std::vector<std::pair<float, float>> reported;  // (x, upward y)
    int begins = 0, ends = 0;
    PadSection(EffectBase* e, CFrame* f) : Section(e, 13, 442, CRect(0, 0, 400, 300), f, nullptr) { addXyPad(6); }
    CXypad* pad() const { return getXyPad(CXypad::kTag); }
    void valueChanged(CDrawContext*, CControl* c) override {
        // The cast relies on the pad being the control this section adds for itself; another kind
        // of control added here would break it.
        auto* p = static_cast<CXypad*>(c);
        reported.emplace_back(p->getX(), p->getUpwardY());
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

struct PadRig {
    PanelEffect effect;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300));
    PadSection* section;
    explicit PadRig(float scale = 1.f) {
        // The scale has to be set before the section is built, since the constructor already
        // places the pad.
        effect.scale = scale;
        section = new PadSection(&effect, frame);
        frame->addView(section);
        // Undo items find their section through this table by its id, 13, so a section missing
        // here cannot be reached by undo.
        effect.sectionTable[13] = section;
    }
    // The frame releases its views along with itself. This body runs before the members are
    // destroyed, so the section goes while the effect it points to still exists.
    ~PadRig() { frame->forget(); }
    CXypad* pad() { return section->pad(); }
    // Sends the whole gesture through the frame, in frame coordinates, with a single move between
    // press and release.
    void drag(CPoint from, CPoint to, int32_t buttons = kLButton) {
        frame->onMouseDown(from, CButtonState(buttons));
        frame->onMouseMoved(to, CButtonState(buttons));
        frame->onMouseUp(to, CButtonState(buttons));
    }
};

}  // namespace

TEST(XyPad, SectionFactoryPlacesTheTaggedTransparentPadAtEveryScale) {
    for (float s : {1.f, 1.5f, 2.f}) {
        PadRig rig(s);
        CXypad* pad = rig.pad();
        ASSERT_NE(pad, nullptr);
        // Scaled edges are truncated, not rounded: at 1.5 the left edge is 325.5 and becomes 325,
        // the bottom is 262.5 and becomes 262.
        EXPECT_EQ(pad->getViewSize(), CRect(int(217 * s), int(120 * s), int(288 * s), int(175 * s))) << s;
        EXPECT_EQ(pad->getTag(), 17);
        EXPECT_EQ(pad->getParameterIndex(), -1);
        EXPECT_TRUE(pad->getTransparency());
        EXPECT_EQ(pad->getSectionId(), 13);
    }
}

TEST(XyPad, ADragReportsBothValuesInOneGestureAndLeavesOneUndoItem) {
    PadRig rig;
    CXypad* pad = rig.pad();
    // setPosition takes y in the upward form, so 0.75 here means getY() is 0.25.
    pad->setPosition(0.25f, 0.75f);
    EXPECT_TRUE(rig.section->reported.empty()) << "setPosition does not tell the listener";
    // The pad spans (217, 120)-(288, 175): 71 x 55 pixels.
    rig.drag(CPoint(230, 130), CPoint(252.5, 148.5 + 1));
    EXPECT_EQ(rig.section->begins, 1);
    EXPECT_EQ(rig.section->ends, 1);
    ASSERT_FALSE(rig.section->reported.empty());
    // 35.5 of 71 pixels gives x = 0.5. The pointer ends at y = 149.5 but 148.5 is expected, so y
    // is taken one pixel above the pointer while x has no offset; 28.5 / 55 is about 0.518.
    EXPECT_NEAR(pad->getX(), (252.5f - 217.f) / 71.f, 1e-5);
    EXPECT_NEAR(pad->getY(), (148.5f - 120.f) / 55.f, 1e-5);
    EXPECT_NEAR(rig.section->reported.back().second, 1.f - pad->getY(), 1e-6) << "the section reads the upward form";
    ASSERT_EQ(rig.effect.undoList.size(), 1u) << "one drag, one undo step";

    // Undo: back where the drag began, reported to the section; the inverse goes to redo.
    rig.section->reported.clear();
    rig.effect.undo();
    EXPECT_FLOAT_EQ(pad->getX(), 0.25f);
    EXPECT_FLOAT_EQ(pad->getUpwardY(), 0.75f);
    // Undo must report once, because the section learns of the restored values only through
    // valueChanged.
    ASSERT_EQ(rig.section->reported.size(), 1u);
    EXPECT_FLOAT_EQ(rig.section->reported[0].first, 0.25f);
    ASSERT_EQ(rig.effect.redoList.size(), 1u);
    rig.effect.redo();
    EXPECT_NEAR(pad->getX(), (252.5f - 217.f) / 71.f, 1e-5);
    // Redo puts an item back on the undo list, so the step can be undone again.
    EXPECT_EQ(rig.effect.undoList.size(), 1u);
}

TEST(XyPad, DraggingBeyondThePadKeepsTheHandleOnePixelInside) {
    PadRig rig;
    CXypad* pad = rig.pad();
    struct Case { CPoint to; float x, y; };
    // One target lies beyond the top left and one beyond the bottom right, so both limits of both
    // axes are covered: x stays within 1/71 to 70/71 and y within 1/55 to 54/55.
    const Case cases[] = {
        {CPoint(100, 50), 1.f / 71.f, 1.f / 55.f},
        {CPoint(400, 290), 70.f / 71.f, 54.f / 55.f},
    };
    for (const Case& c : cases) {
        rig.drag(CPoint(250, 150), c.to);
        EXPECT_NEAR(pad->getX(), c.x, 1e-5);
        EXPECT_NEAR(pad->getY(), c.y, 1e-5);
        EXPECT_GE(pad->getX(), 0.f);
        EXPECT_LE(pad->getY(), 1.f);
    }
}

TEST(XyPad, CtrlClickTakesTheDefaultsWithoutADragAndIsOneUndoStep) {
    PadRig rig;
    CXypad* pad = rig.pad();
    pad->setPosition(0.1f, 0.1f);
    // Unlike setPosition, the defaults take y in the downward form: 0.25 is read back by getY()
    // and reaches the section as 0.75.
    pad->setDefaultValues(0.5f, 0.25f);
    CPoint at(220, 170);
    // This result tells the frame to send the pad no moves or release for this press. Otherwise
    // the move to (280, 125) below would carry x to about 0.89.
    EXPECT_EQ(rig.frame->onMouseDown(at, CButtonState(kLButton | kControl)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    CPoint later(280, 125);
    rig.frame->onMouseMoved(later, CButtonState(kLButton | kControl));
    rig.frame->onMouseUp(later, CButtonState(kLButton | kControl));
    EXPECT_FLOAT_EQ(pad->getX(), 0.5f);
    EXPECT_FLOAT_EQ(pad->getY(), 0.25f);
    EXPECT_EQ(rig.section->begins, 0) << "no edit gesture";
    ASSERT_EQ(rig.section->reported.size(), 1u);
    EXPECT_FLOAT_EQ(rig.section->reported[0].second, 0.75f);
    // Even without an edit gesture the click must leave an undo item holding the position before
    // it.
    ASSERT_EQ(rig.effect.undoList.size(), 1u);
    rig.effect.undo();
    EXPECT_FLOAT_EQ(pad->getX(), 0.1f);
    EXPECT_NEAR(pad->getUpwardY(), 0.1f, 1e-6);
}

TEST(XyPad, TheRightButtonChangesNothingAndRecordsNoUndo) {
    PadRig rig;
    CXypad* pad = rig.pad();
    pad->setPosition(0.3f, 0.3f);
    // Both points lie inside the pad, so only the button can be the reason that nothing changes.
    rig.drag(CPoint(230, 130), CPoint(260, 160), kRButton);
    EXPECT_FLOAT_EQ(pad->getX(), 0.3f);
    EXPECT_TRUE(rig.effect.undoList.empty());
    EXPECT_TRUE(rig.section->reported.empty());
}

TEST(XyPad, UndoWithoutItsSectionDoesNothing) {
    PanelEffect effect;
    // No section is registered under 13 in this effect, so the lookup finds nothing; neither call
    // may then push an inverse item.
    XYPadUndoItem item(&effect, 17, 0.2f, 0.4f, 13);
    item.undo();
    item.redo();
    EXPECT_TRUE(effect.undoList.empty());
    EXPECT_TRUE(effect.redoList.empty());
}

TEST(XyPad, UndoAfterTheSectionWasRebuiltReachesTheNewPad) {
    PadRig rig;
    rig.pad()->setPosition(0.2f, 0.3f);
    rig.drag(CPoint(230, 130), CPoint(260, 160));
    ASSERT_EQ(rig.effect.undoList.size(), 1u);
    // A rebuild (scale or theme change) replaces every section.
    rig.frame->removeView(rig.section);
    rig.section = new PadSection(&rig.effect, rig.frame);
    rig.frame->addView(rig.section);
    // The table must be given the new section, as its entry would otherwise still point to the
    // removed one.
    rig.effect.sectionTable[13] = rig.section;
    rig.effect.undo();
    // The item was recorded with the old pad. It reaches the new one because it identifies its
    // target by section id and tag, not by a pointer to the control.
    EXPECT_FLOAT_EQ(rig.pad()->getX(), 0.2f);
    EXPECT_NEAR(rig.pad()->getUpwardY(), 0.3f, 1e-6);
    ASSERT_EQ(rig.section->reported.size(), 1u) << "the new section writes its parameters";
}
