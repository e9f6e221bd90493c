// The performance panel: places at three scales, macros and wheels, pitch shift by rocker and
// knob, the bend knob's spring, undo and redo, the engine lights, and the micro-tuning menu with
// Scala files in the tuning folder (a good one loads, a bad one reports its error).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OscPanelRig.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/McrGUI.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CRockerSwitch.h"
#include "storage/MicrotuningState.h"
#include "storage/ScalaDataHolder.h"
#include "support/TempDir.h"

using namespace edtest;

namespace {

// Drives the performance panel in an offscreen frame and checks both directions: control moves and
// menu choices must reach the effect, and parameter changes, engine status and tuning files must
// show on the panel. TuningEffect extends the recording fake with a tuning state and an event bus,
// so loading a scale works on real state and its error text lands in messages. PerfRig ties
// effect, frame and panel together and writes scale files where the tuning code looks for them.
// Order matters in the file tests: a new file gets a menu position after a refresh request plus
// idle, or after the menu pops up.
struct TuningEffect : FakeEffect, IEventProcessor {
    MicrotuningState tuning;
    EventBus bus;
    std::vector<std::string> messages;
    TuningEffect() { bus.subscribe(EventIds::ShowMessageDialog, this); }
    // The bus is a member, so it is still alive while this body runs and is destroyed afterwards.
    ~TuningEffect() override { bus.unsubscribeAll(this); }
    MicrotuningState* getMicrotuning() override { return &tuning; }
    EventBus* getEventBus() override { return &bus; }
    // As the instance does: the tuning state keeps the choice.
    void setReferenceNote(int32_t n) override { FakeEffect::setReferenceNote(n); tuning.setReferenceNote(n); }
    void setA4FrequencyIndex(int32_t i) override { FakeEffect::setA4FrequencyIndex(i); tuning.setA4Index(i); }
    // The unchecked cast rests on the constructor subscribing to ShowMessageDialog alone; a second
    // event id here would need a test of the event's type first.
    void process(IEvent* e) override { messages.push_back(*static_cast<ShowMessageDialogEvent*>(e)->getText()); }
};

// Members are built in the order declared and destroyed in reverse: userData is in place before
// the effect and outlives it, and the effect must exist before rig, which is constructed from it.
struct PerfRig {
    zelvo::test::UserDataScope userData;
    TuningEffect effect;
    PanelRig rig;
    McrGUI* panel;
    explicit PerfRig(float scale = 1.f) : rig(effect, scale, CRect(0, 0, 118, 535)) {
        rig.loadImages({201, 309, 310, 401, 439, 601, 705, 711, 712});
        // PanelRig gets the unscaled rectangle and the scale separately, while the panel gets its
        // rectangle already multiplied: at 1.5 the 118 wide panel is 177 wide.
        panel = new McrGUI(&effect, CRect(0, 0, 118 * scale, 535 * scale), rig.frame, nullptr);
        rig.frame->addView(panel);
    }
    std::string shown(int32_t tag) const { return shownText(panel->getSymbolDisplay(tag)); }
    // Asking a ScalaDataHolder on the same tuning state, rather than spelling out a path, keeps
    // the written files in the folder the holder names.
    std::filesystem::path tuningFolder() { return ScalaDataHolder(&effect.tuning).getInitialDirectory(); }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(tuningFolder());
        // The stream is a temporary that closes at the end of this statement, so the text is
        // flushed before the panel lists or loads the file.
        std::ofstream(tuningFolder() / name) << text;
    }
    // Looks a file up by its bare name in the map from menu position to path. A missing file gives
    // -1, and position 0 is Equal Tempered, so callers assert a result above 0 before choosing it.
    int32_t positionOf(const std::string& name) {
        for (const auto& [p, path] : panel->selectMap())
            if (std::filesystem::path(path).filename() == name) return p;
        return -1;
    }
};

}  // namespace

TEST(McrGUI, ControlsSitAtTheirPlacesAtEveryScale) {
    struct Spot { int32_t tag; double x, y; };
    const Spot knobs[] = {{0, 14, 54}, {3, 14, 225}, {4, 22, 426}, {5, 68, 426}, {15, 24, 375}, {16, 59, 375}};
    for (float scale : {1.f, 1.5f, 2.f}) {
        PerfRig r(scale);
        // Scaled places are truncated, not rounded: y 225 at 1.5 is 337.5 and must come out as
        // 337.
        auto at = [scale](double x, double y) { return CPoint(int(x * scale), int(y * scale)); };
        for (const Spot& s : knobs) EXPECT_EQ(corner(r.panel->getKnob(s.tag)), at(s.x, s.y)) << s.tag << " at " << scale;
        // Tags 6 and 10 are the first and last of the five status lights, which run on consecutive
        // tags.
        EXPECT_EQ(corner(r.panel->getMovieBitmap(6)), at(98, 74));
        EXPECT_EQ(corner(r.panel->getMovieBitmap(10)), at(99, 411));
        EXPECT_EQ(corner(r.panel->getRockerSwitch(11)), at(23, 349));
        EXPECT_EQ(corner(r.panel->getKickButton(12)), at(13, 25));
        EXPECT_EQ(corner(r.panel->getKickButton(13)), at(62, 25));
        EXPECT_EQ(r.panel->getKickButton(13)->getViewSize().getWidth(), int(45 * scale));
        EXPECT_EQ(corner(r.panel->getOptionMenu(14)), at(24, 303));
        EXPECT_EQ(corner(r.panel->getSymbolDisplay(17)->getCell(0)), at(27, 307));
        EXPECT_EQ(corner(r.panel->getSymbolDisplay(18)->getCell(0)), at(31, 384));
        EXPECT_EQ(r.shown(McrGUI::kShiftDisplay), "0");
    }
}

TEST(McrGUI, TuningMenuHoldsItsFiveEntries) {
    PerfRig r;
    COptionMenu* menu = r.panel->getOptionMenu(McrGUI::kTuningMenu);
    ASSERT_EQ(menu->getNbEntries(), 5);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "Import (.scl)");
    COptionMenu* notes = r.panel->tuningSubmenu(McrGUI::kReferenceNote);
    ASSERT_EQ(notes->getNbEntries(), 128);
    EXPECT_EQ(notes->getEntry(0)->getTitle(), "C-1");
    // Twelve notes an octave from C-1 at entry 0: 61 is 5 x 12 + 1, so C# of octave 4, and 127 is
    // 10 x 12 + 7, so G9.
    EXPECT_EQ(notes->getEntry(61)->getTitle(), "C#4");
    EXPECT_EQ(notes->getEntry(127)->getTitle(), "G9");
    EXPECT_TRUE(notes->getEntry(69)->isChecked());
    COptionMenu* a4 = r.panel->tuningSubmenu(McrGUI::kA4Frequency);
    ASSERT_EQ(a4->getNbEntries(), 8);
    EXPECT_EQ(a4->getEntry(7)->getTitle(), "446 Hz");
    EXPECT_TRUE(a4->getEntry(4)->isChecked());
    // Drops whatever was recorded while the panel was built, since the comparison at the end
    // allows exactly the two calls made by the choices.
    r.effect.calls.clear();
    PanelRig::choose(menu, 62, McrGUI::kReferenceNote);
    PanelRig::choose(menu, 2, McrGUI::kA4Frequency);
    EXPECT_TRUE(notes->getEntry(62)->isChecked());
    // The marks are exclusive: choosing 62 must also clear the one on 69 that was set at the
    // start.
    EXPECT_FALSE(notes->getEntry(69)->isChecked());
    EXPECT_TRUE(a4->getEntry(2)->isChecked());
    EXPECT_EQ(r.effect.calls, (std::vector<std::string>{"setReferenceNote 62", "setA4 2"}));
}

TEST(McrGUI, MacrosWheelsAndPitchWriteTheirParameters) {
    PerfRig r;
    McrGUI* p = r.panel;
    for (int32_t t = 0; t < 4; ++t) {
        // A different value for each macro, 0.1 to 0.4, makes a knob wired to its neighbour's
        // parameter show up.
        PanelRig::move(p->getKnob(t), 0.1f * float(t + 1));
        EXPECT_FLOAT_EQ(r.rig.lastSet(P::macro1 + t), 0.1f * float(t + 1));
        p->parameterChanged(P::macro1 + t, 0.9f);
        EXPECT_FLOAT_EQ(p->getKnob(t)->getValue(), 0.9f);
    }
    PanelRig::move(p->getKnob(McrGUI::kModKnob), 0.7f);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::mod_wheel), 0.7f);
    p->parameterChanged(P::bend_wheel, 0.2f);
    EXPECT_FLOAT_EQ(p->getKnob(McrGUI::kBendKnob)->getValue(), 0.2f);
    // The bend knob springs back when let go.
    PanelRig::move(p->getKnob(McrGUI::kBendKnob), 0.8f);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::bend_wheel), 0.8f);
    // Moving the knob leaves 0.8 stored, so the release has to be sent separately; it is the end
    // of the edit that writes the middle value.
    p->controlEndEdit(p->getKnob(McrGUI::kBendKnob));
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::bend_wheel), 0.5f);
    EXPECT_FLOAT_EQ(p->getKnob(McrGUI::kBendKnob)->getValue(), 0.5f);
    // Rocker up six times stops at +64.
    const int32_t ups[] = {12, 24, 36, 48, 60, 64};
    // Each press adds 12 and the sum is clamped: 60 + 12 would be 72, so the sixth press gives 64.
    for (int32_t expected : ups) {
        PanelRig::move(p->getRockerSwitch(McrGUI::kRocker), 1.f);
        EXPECT_EQ(p->getPitchShift(), expected);
    }
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::pitch_shift), 1.f);
    EXPECT_EQ(r.shown(McrGUI::kShiftDisplay), "+64");
    PanelRig::move(p->getRockerSwitch(McrGUI::kRocker), -1.f);
    // Down from the clamped end is a plain 64 - 12 = 52; the shift does not return to a multiple
    // of 12.
    EXPECT_EQ(p->getPitchShift(), 52);
    // Stored values shown signed.
    struct Case { int32_t offset; float value; const char* text; };
    // Offset 4 from macro1 is the pitch shift, 0..1 spread over -64..+64, and offset 5 the fine
    // pitch over -99..+99; 0.5 is zero for both.
    const Case cases[] = {{4, 0.5f, "0"}, {4, 1.f, "+64"}, {4, 0.f, "-64"}, {5, 0.5f, "0"}, {5, 1.f, "+99"}, {5, 0.f, "-99"}};
    for (const Case& c : cases) {
        p->parameterChanged(P::macro1 + c.offset, c.value);
        EXPECT_EQ(r.shown(c.offset == 4 ? McrGUI::kShiftDisplay : McrGUI::kFineDisplay), c.text) << c.offset << " " << c.value;
    }
    PanelRig::move(p->getKnob(McrGUI::kFineKnob), 0.25f);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::pitch_fine), 0.25f);
    // 0.25 x 198 = 49.5 is cut to 49 before 99 is taken off, giving -50; cutting after the
    // subtraction would give -49.
    EXPECT_EQ(p->getFine(), 49 - 99);
    // Undo acts on the press only.
    PanelRig::move(p->getKickButton(McrGUI::kUndo), 1.f);
    PanelRig::move(p->getKickButton(McrGUI::kUndo), 0.f);
    PanelRig::move(p->getKickButton(McrGUI::kRedo), 1.f);
    EXPECT_EQ(std::count(r.effect.calls.begin(), r.effect.calls.end(), "undo"), 1);
    EXPECT_EQ(std::count(r.effect.calls.begin(), r.effect.calls.end(), "redo"), 1);
}

TEST(McrGUI, LightsFollowTheEngineStatusOnIdle) {
    PerfRig r;
    r.panel->setStatus(1, 0, 1, 0, 1);
    r.panel->onIdle();
    const int32_t expected[5] = {1, 0, 1, 0, 1};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(r.panel->getMovieBitmap(6 + i)->getFrameIndex(), expected[i]) << i;
}

TEST(McrGUI, ScalaFilesLoadIntoTheTuningAndBadOnesReportTheirError) {
    PerfRig r;
    r.panel->onIdle();
    EXPECT_EQ(r.shown(McrGUI::kScaleDisplay), "Equal");
    // Equal Tempered holds position 0 even when the folder has no files, so the map is never empty
    // here.
    EXPECT_EQ(r.panel->selectMap().size(), 1u) << "only Equal Tempered";
    COptionMenu* remove = r.panel->tuningSubmenu(McrGUI::kRemoveScale);
    ASSERT_EQ(remove->getNbEntries(), 1);
    EXPECT_EQ(remove->getEntry(0)->getTitle(), "No item");

    r.write("pentatonic.scl", "! pentatonic.scl\nFive notes\n5\n9/8\n5/4\n3/2\n5/3\n2/1\n");
    // The third line has to be the number of notes; the word "five" there is what makes the load
    // fail.
    r.write("broken.scl", "! broken\nNot a scale\nfive\n");
    // The request alone is not enough for this path; the idle call that follows is what brings the
    // new files into the map.
    r.panel->requestTuningMenuRefresh();
    r.panel->onIdle();
    // The broken file is listed too, since its content is first judged when it is chosen.
    ASSERT_EQ(r.panel->selectMap().size(), 3u);
    COptionMenu* menu = r.panel->getOptionMenu(McrGUI::kTuningMenu);

    const int32_t good = r.positionOf("pentatonic.scl");
    ASSERT_GT(good, 0);
    PanelRig::choose(menu, good, McrGUI::kSelectScale);
    EXPECT_EQ(r.effect.tuning.getEntryCount(), 5);
    EXPECT_EQ(std::filesystem::path(r.effect.tuning.getSelectedFile()).filename(), "pentatonic.scl");
    // The display has room for eight characters, so "pentatonic" is cut.
    EXPECT_EQ(r.shown(McrGUI::kScaleDisplay), "pentaton");
    EXPECT_TRUE(r.panel->tuningSubmenu(McrGUI::kSelectScale)->getEntry(good)->isChecked());
    EXPECT_NE(std::find(r.effect.calls.begin(), r.effect.calls.end(), "applyScale"), r.effect.calls.end());
    EXPECT_TRUE(r.effect.messages.empty());

    const int32_t bad = r.positionOf("broken.scl");
    ASSERT_GT(bad, 0);
    PanelRig::choose(menu, bad, McrGUI::kSelectScale);
    ASSERT_EQ(r.effect.messages.size(), 1u);
    // The message quotes the full path from the map, not the bare file name.
    EXPECT_EQ(r.effect.messages[0], "Error: Invalid scl file '" + r.panel->selectMap().at(bad) + "'");
    EXPECT_EQ(r.effect.tuning.getEntryCount(), 5) << "the current tuning stays";
    // A failed load must not move the check mark, or the menu would disagree with the tuning still
    // in force.
    EXPECT_FALSE(r.panel->tuningSubmenu(McrGUI::kSelectScale)->getEntry(bad)->isChecked());

    // Equal Tempered empties the scale and resets the engine's tuning.
    PanelRig::choose(menu, 0, McrGUI::kSelectScale);
    EXPECT_EQ(r.effect.tuning.getEntryCount(), 0);
    EXPECT_EQ(r.shown(McrGUI::kScaleDisplay), "Equal");
    EXPECT_EQ(r.effect.calls.back(), "resetScale");
}

TEST(McrGUI, FilesAddedWhileTheEditorIsOpenAreListedWhenTheMenuPopsUp) {
    PerfRig r;
    r.panel->onIdle();
    ASSERT_EQ(r.panel->selectMap().size(), 1u);
    r.write("added.scl", "! added.scl\nTwo notes\n2\n3/2\n2/1\n");
    // No refresh asked for: the pop-up itself lists the folder again, so the new file can be chosen.
    COptionMenu* menu = r.panel->getOptionMenu(McrGUI::kTuningMenu);
    // The reference note is incidental, 69 being the one already checked; any choice pops the menu
    // up, and that is what lists the folder.
    PanelRig::choose(menu, 69, McrGUI::kReferenceNote);
    ASSERT_EQ(r.panel->selectMap().size(), 2u);
    EXPECT_GT(r.positionOf("added.scl"), 0);
    EXPECT_EQ(r.panel->tuningSubmenu(McrGUI::kSelectScale)->getNbEntries(), 2);
}

TEST(McrGUI, PictureReadsAsThePanel) {
    PerfRig r(2.f);
    // Values for eight consecutive parameters from macro1; the fifth, 0.59375, is 0.59375 x 128 -
    // 64 = +12 on the shift display.
    const float values[8] = {0.2f, 0.5f, 0.8f, 1.f, 0.59375f, 0.75f, 0.5f, 0.3f};
    for (int32_t i = 0; i < 8; ++i) r.panel->parameterChanged(P::macro1 + i, values[i]);
    r.panel->setStatus(1, 0, 1, 0, 1);
    r.panel->onIdle();
    EXPECT_TRUE(r.rig.png("panel_performance_200.png"));
}
