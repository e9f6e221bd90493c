// Drag-and-drop modulation assignment without a window: which presses start a drag, which ids
// a control gives, how a drop writes a field with its undo entry, and how the highlight frames
// are cut from their image. The real-window gesture is tested with the whole editor (test_aax).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeEffect.h"
#include "core/ParameterIndexes.h"
#include "editor/Section.h"
#include "editor/controls/DragDropHiglightView.h"
#include "editor/controls/DraggedParameterUndoItem.h"
#include "editor/controls/HighlightView.h"
#include "editor/controls/KnobDragMouseObserver.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"

using namespace edtest;

namespace {

// Keeps the undo and redo entries it is given, so a test can run them.
struct UndoEffect : FakeEffect {
    std::vector<std::unique_ptr<UndoItemBase>> undoItems, redoItems;
    void pushUndoItem(UndoItemBase* item) override { undoItems.emplace_back(item); }
    void pushRedoItem(UndoItemBase* item) override { redoItems.emplace_back(item); }
    void setParameter(int32_t i, float v) override {
        FakeEffect::setParameter(i, v);
        parameters[i] = v;
    }
};

// A frame with one panel holding a cutoff knob, a macro knob, an octave knob (a parameter with neither
// a source nor a destination id) and the first source and first target field of matrix slot 1.
struct DragRig {
    UndoEffect effect;
    CFrame* frame = new CFrame(CRect(0, 0, 600, 300));
    Section* panel = nullptr;
    CKnob *cutoff = nullptr, *macro = nullptr, *octave = nullptr;
    CView *sourceField = nullptr, *targetField = nullptr;
    std::unique_ptr<KnobDragMouseObserver> observer;
    DragRig() {
        effect.scale = 1.f;
        effect.giveBitmap(301, new CBitmap(36, 36 * 63));
        effect.giveBitmap(604, new CBitmap(114, 58));
        panel = new Section(&effect, 20, P::mtx1_first, CRect(10, 10, 590, 290), frame, nullptr);
        frame->addView(panel);
        cutoff = panel->addKnob(301, 63, 20, 20, 1, P::flt1_cut);
        macro = panel->addKnob(301, 63, 80, 20, 2, P::macro1);
        octave = panel->addKnob(301, 63, 140, 20, 3, P::osc1_oct);
        sourceField = panel->addHighlightView(CRect(200, 100, 302, 119), P::slot1_Src1, 2, true);
        targetField = panel->addHighlightView(CRect(200, 150, 302, 169), P::slot1_Trg1, 2, false);
        observer = std::make_unique<KnobDragMouseObserver>(frame, &effect);
        frame->registerMouseObserver(observer.get());
    }
    ~DragRig() {
        observer->detachOverlay();
        frame->forget();
    }
    static CPoint centre(const CView* v) {
        const CRect r = v->getFrameRect();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Press with buttons on from, move to to, release there.
    void drag(const CPoint& from, const CPoint& to, int32_t buttons = kRButton) {
        CPoint a = from, b = to;
        frame->onMouseDown(a, CButtonState(buttons));
        frame->onMouseMoved(b, CButtonState(buttons));
        frame->onMouseUp(b, CButtonState(0));
    }
};

}  // namespace

TEST(DragModulation, OnlyTheRightButtonOrAltWithTheLeftStartsADrag) {
    CFrame* frame = new CFrame(CRect(0, 0, 10, 10));
    FakeEffect effect;
    KnobDragMouseObserver observer(frame, &effect);
    struct Case { int32_t buttons; bool drag; };
    const Case cases[] = {
        {kRButton, true}, {kRButton | kShift | kControl, true}, {kLButton | kAlt, true},
        {kLButton, false}, {kLButton | kShift, false}, {kRButton | kDoubleClick, false},
        {kLButton | kAlt | kDoubleClick, false}, {kRButton | kLButton, false}, {kMButton, false}, {kLButton | kMButton | kAlt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(observer.isDragButton(CButtonState(c.buttons)), c.drag) << c.buttons;
    observer.detachOverlay();
    frame->forget();
}

TEST(DragModulation, ControlsGiveTheirSourceAndDestinationIds) {
    struct Case { int32_t parameter, source, destination; };
    const Case cases[] = {
        {P::macro1, 26, 217}, {P::macro4, 29, 220}, {P::bend_wheel, 16, -1}, {P::mod_wheel, 17, -1},  // macros are both, wheels sources only
        {P::flt1_cut, -1, 45}, {P::flt_balance, -1, 49}, {P::glide, -1, 221}, {P::volume, -1, 145},
        {P::eq_low_frq, -1, 146}, {P::eq_hi_lev, -1, 154},
        {P::osc1_note, -1, 5}, {P::osc1_fine, -1, 5}, {P::osc1_wave, -1, 224}, {P::osc1_mixto, -1, 14},  // note and fine both pitch
        {P::osc4_udet, -1, 5 + 30 + 5},
        {P::env1_att, -1, 50}, {P::env4_amt2, -1, 50 + 24 + 7},
        {P::lfo1_rate, -1, 82}, {P::lfo4_amt2, -1, 82 + 21 + 6},
        {P::chr_delay, -1, 122}, {P::chr_mode, -1, -1}, {P::chr_wet, -1, 129}, {P::del_timeL, -1, 130},
        {P::del_color, -1, 133}, {P::rev_wet, -1, 143},
        {P::stp1_rate, -1, 222}, {P::stp2_rate, -1, 223}, {P::arp_length, -1, 215}, {P::arp_swing, -1, 216},
        {P::osc1_type, -1, -1}, {P::osc1_oct, -1, -1}, {-1, -1, -1}, {P::slot1_Src1, -1, -1}, {P::lfo_all_rt, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KnobDragMouseObserver::sourceIdOf(c.parameter), c.source) << c.parameter;
        EXPECT_EQ(KnobDragMouseObserver::destinationIdOf(c.parameter), c.destination) << c.parameter;
    }
}

TEST(DragModulation, DropsWriteTheIdOfTheFieldsKindAsOneUndoStep) {
    DragRig rig;
    rig.effect.parameters[P::slot1_Src1] = 0.f;
    rig.effect.parameters[P::slot1_Trg1] = 3 * Section::kMenuStep;
    const float knob = rig.cutoff->getValue();

    // Cutoff onto the target field: destination 45. The knob itself does not turn.
    rig.drag(DragRig::centre(rig.cutoff), DragRig::centre(rig.targetField));
    ASSERT_EQ(rig.effect.setParameters.size(), 1u);
    EXPECT_EQ(rig.effect.setParameters[0], (std::pair<int32_t, float>{P::slot1_Trg1, 45 * Section::kMenuStep}));
    EXPECT_EQ(rig.effect.statusShown, std::vector<int32_t>{P::slot1_Trg1});
    ASSERT_EQ(rig.effect.toEditor.size(), 2u);
    EXPECT_EQ(rig.effect.toEditor[0].type, ToUIType::ParameterChanged);
    EXPECT_EQ(rig.effect.toEditor[1].type, ToUIType::RedrawFrame);
    EXPECT_EQ(rig.cutoff->getValue(), knob);
    EXPECT_FALSE(rig.observer->getOverlay()->isVisible());
    EXPECT_EQ(rig.observer->getDraggedControl(), nullptr);

    // Cutoff onto the source field, or released beside the fields: nothing, no undo entry.
    rig.drag(DragRig::centre(rig.cutoff), DragRig::centre(rig.sourceField));
    rig.drag(DragRig::centre(rig.cutoff), CPoint(590, 5));
    EXPECT_EQ(rig.effect.setParameters.size(), 1u);
    EXPECT_EQ(rig.effect.undoItems.size(), 1u);

    // Macro 1 is both: source 26 on the source field, destination 217 on the target field.
    rig.drag(DragRig::centre(rig.macro), DragRig::centre(rig.sourceField));
    rig.drag(DragRig::centre(rig.macro), DragRig::centre(rig.targetField));
    EXPECT_EQ(rig.effect.setParameters[1], (std::pair<int32_t, float>{P::slot1_Src1, 26 * Section::kMenuStep}));
    EXPECT_EQ(rig.effect.setParameters[2], (std::pair<int32_t, float>{P::slot1_Trg1, 217 * Section::kMenuStep}));

    // Undo runs back through the values each field held; redo writes the assignment again.
    struct Step { int32_t field; float value; };
    const Step steps[] = {{P::slot1_Trg1, 45 * Section::kMenuStep}, {P::slot1_Src1, 0.f}, {P::slot1_Trg1, 3 * Section::kMenuStep}};
    ASSERT_EQ(rig.effect.undoItems.size(), 3u);
    for (const Step& step : steps) {
        std::unique_ptr<UndoItemBase> item = std::move(rig.effect.undoItems.back());
        rig.effect.undoItems.pop_back();
        item->undo();
        EXPECT_EQ(rig.effect.parameters[step.field], step.value) << step.field;
    }
    rig.effect.redoItems.back()->redo();
    EXPECT_EQ(rig.effect.parameters[P::slot1_Trg1], 45 * Section::kMenuStep) << "redo of the first assignment";
}

TEST(DragModulation, PressesThatStartNoDragReachTheControl) {
    DragRig rig;
    // A knob without an id, the left button without Alt, and a press beside every control.
    struct Case { CView* view; int32_t buttons; };
    const Case cases[] = {{rig.octave, kRButton}, {rig.cutoff, kLButton}, {nullptr, kRButton}};
    for (const Case& c : cases) {
        CPoint p = c.view ? DragRig::centre(c.view) : CPoint(590, 5);
        EXPECT_NE(rig.observer->onMouseDown(rig.frame, p, CButtonState(c.buttons)), kMouseEventHandled);
        EXPECT_FALSE(rig.observer->getOverlay()->isVisible());
    }
    // A hidden panel offers no fields: no candidates, no drag.
    rig.panel->setVisible(false);
    EXPECT_NE(rig.observer->onMouseDown(rig.frame, DragRig::centre(rig.cutoff), CButtonState(kRButton)), kMouseEventHandled);
}

TEST(DragModulation, TheOverlayFramesEveryCandidateAndLightsTheOneUnderThePointer) {
    DragRig rig;
    CPoint start = DragRig::centre(rig.macro), field = DragRig::centre(rig.targetField);
    ASSERT_EQ(rig.observer->onMouseDown(rig.frame, start, CButtonState(kRButton)), kMouseEventHandled);
    DragDropHiglightView* overlay = rig.observer->getOverlay();
    ASSERT_TRUE(overlay->isVisible());
    // Source fields first, then targets; one frame each plus the line.
    ASSERT_EQ(rig.observer->getCandidates().size(), 2u);
    EXPECT_EQ(rig.observer->getCandidates()[0].rect, rig.sourceField->getFrameRect());
    EXPECT_EQ(overlay->getNbViews(), 3);
    EXPECT_EQ(overlay->getStartPoint(), start);
    rig.observer->onMouseMoved(rig.frame, field, CButtonState(kRButton));
    EXPECT_EQ(rig.observer->getCandidates()[1].state, DragCandidate::kUnderPointer);
    EXPECT_EQ(rig.observer->getCandidates()[0].state, DragCandidate::kIdle);
    EXPECT_EQ(static_cast<HighlightRectView*>(overlay->getView(1))->getState(), DragCandidate::kUnderPointer);
    const CRect bounds = overlay->getLineBounds();
    EXPECT_LE(bounds.left, std::min(start.x, field.x) - 6);
    EXPECT_GE(bounds.bottom, std::max(start.y, field.y) + 6);
    CPoint up = field;
    rig.frame->onMouseUp(up, CButtonState(0));
    EXPECT_FALSE(overlay->isVisible());
}

TEST(DragModulation, HighlightFrameHeightIsHalfTheImageAndOneMoreAt150Percent) {
    struct Case { float scale; int height, expect; };
    const Case cases[] = {{1.f, 58, 29}, {1.5f, 87, 44}, {2.f, 116, 58}, {1.f, 59, 29}};
    for (const Case& c : cases) {
        CBitmap* b = new CBitmap(10, c.height);
        EXPECT_EQ(HighlightRectView::frameHeight(b, c.scale), c.expect) << c.scale;
        b->forget();
    }
}
