/*
 * Tests EffectBaseImpl against a fake core and a fake editor, first alone and then driven by real
 * knobs on a Section. A parameter edit leaves the effect as a message to FakeEditor, which writes
 * it straight into FakeCore's values, so a test can read the result of an edit, undo or redo at
 * once. The later tests check how mouse and wheel gestures become undo steps. The fixtures create
 * the effect before the views that use it and delete it after them.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/EngineStatus.h"
#include "core/EventBus.h"
#include "core/MidiLearnTable.h"
#include "core/ParameterInfo.h"
#include "core/PresetEvents.h"
#include "editor/EffectBaseImpl.h"

namespace {

// The parts of the instance core that the effect reaches.
struct FakeCore {
    EventBus bus;
    MidiLearnTable learn;
    // Records and values have 16 slots each; getParameterInfo() answers null outside 0 to 15,
    // while getParameter() does no check, so tests must stay within that range.
    std::array<ParameterInfo, 16> records;
    std::array<float, 16> values{};
    EngineStatus status;
    std::vector<std::string> calls;
    Chunk* getChunk() { return nullptr; }
    Bank* getBank() { return nullptr; }
    Config* getConfig() { return nullptr; }
    MetadataStorage* getMetadataStorage() { return nullptr; }
    PresetManagerModel* getPresetManagerModel() { return nullptr; }
    MicrotuningState* getMicrotuning() { return nullptr; }
    EventBus* getEventBus() { return &bus; }
    MidiLearnTable* getMidiLearnTable() { return &learn; }
    bool isBlockSizeTooLarge() const { return false; }
    ParameterInfo* getParameterInfo(int i) { return i >= 0 && i < 16 ? &records[size_t(i)] : nullptr; }
    const EngineStatus& getStatusBlock() const { return status; }
    bool onStateReloaded() { return true; }
    void notifyAllParametersChanged() { calls.push_back("notifyAll"); }
    void getParameterName(int, char* b, int n) { if (n > 1) b[0] = 'n', b[1] = 0; }
    void getParameterText(int, float, char* b, int n, const std::map<int, int>*) { if (n > 1) b[0] = 't', b[1] = 0; }
    float getParameter(int i) const { return values[size_t(i)]; }
    void applyScale() {}
    void resetScale() {}
    void setReferenceNote(int) {}
    void setA4FrequencyIndex(int) {}
};

// The editor side: queues stand in for the instance's two message queues.
struct FakeEditor {
    FakeCore* core = nullptr;
    std::vector<FromUIMessage> fromUI;
    std::vector<ToUIMessage> toUI;
    int historyRequests = 0;
    CBitmap* getBitmap(int) { return nullptr; }
    void setScaleFactor(float) {}
    float getScaleFactor() { return 1.f; }
    void showParameterStatus(int) {}
    Section* getSection(int) { return nullptr; }
    void sendToPlugin(const FromUIMessage& m) {
        fromUI.push_back(m);
        // The audio thread would apply it; the fake core takes it at once.
        if (m.type == FromUIType::SetParameter) core->values[size_t(m.index)] = float(m.value);
    }
    void sendToEditor(const ToUIMessage& m) { toUI.push_back(m); }
    bool isFrameOpen() { return true; }
    void requestHistoryRefresh() { ++historyRequests; }
    int32_t getThemeId() { return 4; }
};

// An undo item that does nothing but count its living instances, so a test can tell whether the
// lists delete what they own. The count is static and has to return to 0 by the end of a test that
// uses it.
struct Counted : UndoItemBase {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    void undo() override {}
    void redo() override {}
};

// Records the index and value of each event it receives. The cast in process() is unchecked, so it
// may be subscribed only to OnPresetParameterChanged.
struct Listener : IEventProcessor {
    std::vector<std::pair<int32_t, float>> seen;
    void process(IEvent* e) override {
        auto* c = static_cast<OnPresetParameterChangedEvent*>(e);
        seen.emplace_back(c->parameterIndex, c->value);
    }
};

using Effect = EffectBaseImpl<FakeCore, FakeEditor>;

// Gives each test a fresh core, editor and effect. The effect is a raw pointer so that a test can
// delete it early, provided it then sets the pointer to null for TearDown().
struct EffectBaseImplTest : ::testing::Test {
    FakeCore core;
    FakeEditor editor;
    Effect* effect = nullptr;
    void SetUp() override {
        // Must be set before any parameter edit, since sendToPlugin() writes through this pointer.
        editor.core = &core;
        effect = new Effect(&core, &editor);
    }
    void TearDown() override { delete effect; }
};

}  // namespace

TEST_F(EffectBaseImplTest, SetParameterRecordsSendsPublishesAndOffersToLearn) {
    Listener l;
    core.bus.subscribe(EventIds::OnPresetParameterChanged, &l);
    // Learn mode has to be on before the edit for parameter 5 to become the pending target.
    core.learn.setLearnMode(true);
    effect->setParameter(5, 0.75f);
    EXPECT_FLOAT_EQ(core.records[5].value, 0.75f);
    ASSERT_EQ(editor.fromUI.size(), 1u);
    EXPECT_EQ(editor.fromUI[0].type, 251);
    EXPECT_EQ(editor.fromUI[0].index, 5);
    EXPECT_EQ(l.seen, (std::vector<std::pair<int32_t, float>>{{5, 0.75f}}));
    EXPECT_EQ(core.learn.getPendingTarget(), 5);
    // The listener is local while the bus belongs to the fixture and outlives it, so the bus must
    // drop its pointer here.
    core.bus.unsubscribeAll(&l);
}

TEST_F(EffectBaseImplTest, UndoAndRedoRestoreValuesInTurn) {
    core.values[5] = 0.2f;
    // The step takes the value held now, 0.2, so it has to be added before the edit. From here the
    // value runs 0.9, 0.2 on undo, 0.9 on redo, and 0.2 again.
    EXPECT_TRUE(effect->addParameterUndo(5));
    effect->setParameter(5, 0.9f);
    EXPECT_FLOAT_EQ(core.values[5], 0.9f);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[5], 0.2f);
    // Undo also tells the editor the restored value, so that the display can follow.
    EXPECT_EQ(editor.toUI.back().type, 49);
    EXPECT_FLOAT_EQ(editor.toUI.back().value, 0.2f);
    EXPECT_FALSE(effect->canUndo());
    ASSERT_TRUE(effect->canRedo()) << "the redo list holds the value from before the undo";
    effect->redo();
    EXPECT_FLOAT_EQ(core.values[5], 0.9f);
    EXPECT_TRUE(effect->canUndo());
    effect->undo();
    effect->undo();  // empty: nothing happens
    EXPECT_FLOAT_EQ(core.values[5], 0.2f);
}

TEST_F(EffectBaseImplTest, ListsKeepTheNewest1024AndDeleteWhatTheyDrop) {
    Counted* first = new Counted;
    effect->pushUndoItem(first);
    // With the first item this makes 1025 pushes, one over the limit, so exactly one item has to
    // go. The pointer first dangles afterwards.
    for (int i = 0; i < 1024; ++i) effect->pushUndoItem(new Counted);
    EXPECT_EQ(effect->undoCount(), 1024u);
    EXPECT_EQ(Counted::alive, 1024) << "the oldest was deleted";
    effect->pushRedoItem(new Counted);
    effect->clearUndoHistory();
    // Zero shows that clearing empties the redo list too: 1024 undo items and one redo item were
    // alive before.
    EXPECT_EQ(Counted::alive, 0);
    effect->pushUndoItem(new Counted);
    delete effect;
    // TearDown() deletes the effect as well; deleting null does nothing.
    effect = nullptr;
    EXPECT_EQ(Counted::alive, 0) << "items still listed go with the effect";
}

TEST_F(EffectBaseImplTest, ThemedPositionsOfTheGlowingLights) {
    struct Case { int id, si; double x, y; int theme; CPoint want; };
    const Case cases[] = {
        {601, 2, 100, 50, 4, CPoint(88, 38)}, {601, 2, 100, 50, 0, CPoint(100, 50)}, {602, 1, 10, 10, 3, CPoint(2, 2)},
        {602, 3, 10, 10, 3, CPoint(-6, -6)},  {301, 2, 10, 10, 4, CPoint(10, 10)},
    };
    for (const auto& c : cases) {
        CPoint p;
        EXPECT_EQ(effect->getThemedPosition(p, c.id, c.si, c.x, c.y, c.theme), c.want) << c.id << " " << c.theme;
    }
    // Registers an offset for a combination that had none: 10 + 3 = 13 and 10 - 1 = 9.
    effect->setThemeOffset(301, 2, 3, -1, 4);
    CPoint p;
    EXPECT_EQ(effect->getThemedPosition(p, 301, 2, 10, 10, 4), CPoint(13, 9));
}

TEST_F(EffectBaseImplTest, EditorServicesAndDefaults) {
    effect->requestHistoryRefresh();
    EXPECT_EQ(editor.historyRequests, 1);
    EXPECT_EQ(effect->getThemeId(), 4);
    // The address is compared, so the effect must expose the core's own block and not a copy.
    EXPECT_EQ(effect->getStatusBlock(), &core.status);
    EXPECT_NE(effect->getMutex(), nullptr);
    EXPECT_TRUE(effect->getTextUndoList()->empty());
    effect->sendNote(60, 0);
    EXPECT_EQ(editor.fromUI.back().type, 252);
    EXPECT_DOUBLE_EQ(editor.fromUI.back().value, 0.0);
}

// ---- Knob and slider edits as undo steps ------------------------------------------------------------

#include "editor/Section.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"

namespace {

// A panel whose knobs write the parameter they carry, as the synth panels do.
struct KnobPanel : Section {
    KnobPanel(EffectBase* effect, CFrame* frame) : Section(effect, 3, 0, CRect(0, 0, 200, 100), frame, nullptr) {}
    void valueChanged(CDrawContext*, CControl* c) override {
        setParameter(c->getParameterIndex(), c->getValueNormalized());
        // A control that writes a second parameter along (as a page paste writes many).
        if (c->getParameterIndex() == 4) setParameter(6, 1.f - c->getValueNormalized());
    }
    CKnob* knob(int32_t parameter, CCoord x) {
        auto* k = new CKnob(CRect(x, 10, x + 40, 50), this, parameter, nullptr);
        k->setParameterIndex(parameter);
        // Starts the knob at the core's current value, so the panel's core pointer and the value
        // must both be set before this call.
        k->setValueNormalized(core->values[size_t(parameter)]);
        addView(k);
        return k;
    }
    FakeCore* core = nullptr;
};

// Adds a frame with two knobs to the base fixture: a drives parameter 3 from 0.5, and b drives
// parameter 4 from 0.2 and, through the panel, parameter 6.
struct KnobUndoTest : EffectBaseImplTest {
    CFrame* frame = nullptr;
    KnobPanel* panel = nullptr;
    CKnob* a = nullptr;
    CKnob* b = nullptr;
    void SetUp() override {
        EffectBaseImplTest::SetUp();
        core.values[3] = 0.5f;
        core.values[4] = 0.2f;
        frame = new CFrame(CRect(0, 0, 200, 100));
        panel = new KnobPanel(effect, frame);
        panel->core = &core;
        frame->addView(panel);
        a = panel->knob(3, 10);
        b = panel->knob(4, 100);
    }
    void TearDown() override {
        // The frame goes first, because the panel on it was built with a pointer to the effect
        // that the base TearDown() deletes.
        frame->forget();
        EffectBaseImplTest::TearDown();
    }
    // Plays a whole press, move and release on the knob, starting at its centre; a positive dy
    // drags upwards and raises the value. With moves = 0 the loop is skipped, so nothing is
    // divided by zero.
    static void drag(CKnob* k, CCoord dy, int moves = 5) {
        CPoint p = k->getViewSize().getCenter();
        k->setLinearDrag();
        k->onMouseDown(p, CButtonState(kLButton));
        for (int i = 1; i <= moves; ++i) {
            // The path is cut into equal parts: dy = 60 with 5 moves gives points 12, 24, 36, 48
            // and 60 above the start.
            CPoint q(p.x, p.y - dy * i / moves);
            k->onMouseMoved(q, CButtonState(kLButton));
        }
        CPoint end(p.x, p.y - dy);
        k->onMouseUp(end, CButtonState(kLButton));
    }
    static void wheel(CKnob* k, float distance, int notches) {
        // Each notch is a separate call with no press or release around it, so nothing here marks
        // where a burst ends.
        for (int i = 0; i < notches; ++i) k->onWheel(k->getViewSize().getCenter(), distance, CButtonState(0));
    }
};

}  // namespace

TEST_F(KnobUndoTest, ADragIsOneUndoStep) {
    drag(a, 60);
    const float dragged = core.values[3];
    ASSERT_GT(dragged, 0.5f);
    // Five mouse moves went by, yet the press and release bracket them into a single step.
    EXPECT_EQ(effect->undoCount(), 1u);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[3], 0.5f);
    effect->redo();
    EXPECT_FLOAT_EQ(core.values[3], dragged);
    // A press without a move changes nothing and records nothing.
    drag(b, 0, 0);
    EXPECT_EQ(effect->undoCount(), 1u);
}

TEST_F(KnobUndoTest, AWheelBurstIsOneStepUntilSomethingElseIsEdited) {
    wheel(a, 1.f, 6);
    ASSERT_GT(core.values[3], 0.5f);
    EXPECT_EQ(effect->undoCount(), 1u);
    const float afterFirstBurst = core.values[3];
    wheel(b, -1.f, 3);
    EXPECT_EQ(effect->undoCount(), 2u);
    wheel(a, 1.f, 2);  // another knob came between: a new step
    EXPECT_EQ(effect->undoCount(), 3u);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[3], afterFirstBurst);
    // After an undo the next notch starts a step of its own, which can be taken back.
    wheel(a, 1.f, 1);
    // The undo left two steps, so the new notch makes three; had it joined the older burst on this
    // knob, the count would have stayed at two.
    EXPECT_EQ(effect->undoCount(), 3u);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[3], afterFirstBurst);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[4], 0.2f);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[3], 0.5f);
    EXPECT_EQ(effect->undoCount(), 0u);
}

TEST_F(KnobUndoTest, ValuesSetOutsideAGestureRecordNothing) {
    // Called directly on the panel, with no control gesture open, so the value changes but no step
    // is made.
    panel->setParameter(3, 0.9f);  // a preset load, an automation, a menu of the editor
    EXPECT_EQ(effect->undoCount(), 0u);
}

TEST_F(KnobUndoTest, AGestureThatWritesSeveralParametersIsOneStep) {
    core.values[6] = 0.3f;
    drag(b, 40);
    // Parameter 6 now holds 1 minus the knob's value; without a real change here the undo check
    // below would prove nothing.
    ASSERT_NE(core.values[6], 0.3f);
    EXPECT_EQ(effect->undoCount(), 1u);
    effect->undo();
    EXPECT_FLOAT_EQ(core.values[4], 0.2f);
    // The recorded 0.3 comes back. Recomputing it from the restored knob would have given 1 - 0.2
    // = 0.8.
    EXPECT_FLOAT_EQ(core.values[6], 0.3f);
    const float restoredB = core.values[4];
    effect->redo();
    EXPECT_NE(core.values[4], restoredB);
    EXPECT_FLOAT_EQ(core.values[6], 1.f - core.values[4]);
}

// The UNDO button is a control too: its press is a gesture, and the entry it runs may restore values
// through setParameter (a dragged modulation assignment does); none of that is recorded as a new edit.
TEST_F(KnobUndoTest, AnUndoRunDuringAGestureRecordsNothing) {
    struct SetsBack : UndoItemBase {
        EffectBase* e;
        explicit SetsBack(EffectBase* e) : e(e) {}
        void undo() override { e->setParameter(3, 0.1f); }
        void redo() override {}
    };
    effect->pushUndoItem(new SetsBack(effect));
    panel->beginEditGesture(a, false);
    // Takes the only step off the list while the gesture is open. A count of 0 after the gesture
    // ends means that the setParameter() call inside the step was not recorded as a new one.
    effect->undo();
    panel->endEditGesture(a);
    EXPECT_FLOAT_EQ(core.values[3], 0.1f);
    EXPECT_EQ(effect->undoCount(), 0u);
}
