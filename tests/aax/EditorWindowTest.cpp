// The whole editor in a real X11 window, driven by synthetic input (XTest) as a user drives it:
// dragging a knob onto modulation fields assigns it and undo takes it back; the main menu opens
// the About box, the preferences and the MIDI-map question; a right click opens the context menu.
// Screenshots of the moments that matter land in the test's temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TestHost.h"
#include "core/MidiLearnTable.h"
#include "core/ParameterInfo.h"
#include "editor/Section.h"
#include "editor/controls/HighlightView.h"
#include "editor/controls/KnobDragMouseObserver.h"
#include "editor/dialogs/ConfigDialog.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/panels/CmnGUI.h"
#include "editor/panels/McrGUI.h"
#include "editor/panels/ModLSelector.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSwitchBase.h"
#include "storage/Bank.h"

// Last: Xlib's macros would clash with the headers above.
#include "support/TestProcess.h"
#include "support/XTestServer.h"

namespace {

using zelvo::test::TestHost;
using namespace xtest;

constexpr int32_t kTopBar = 0, kFilter = 7, kPageSelector = 8, kLfo1 = 11, kMatrixPage1 = 20, kPerformance = 33;
constexpr int32_t kMessageBox = 36, kPreferences = 38;
constexpr int32_t kCutoff = P::flt1_cut, kMacro1 = P::macro1, kLfo1Target1 = P::lfo1_target1;

CPoint centre(const CView* v) {
    const CRect r = v->getFrameRect();
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The first control of a section (searched one container deep) that edits parameter index.
CControl* controlOf(CViewContainer* section, int32_t index) {
    for (int32_t i = 0; section && i < section->getNbViews(); ++i) {
        auto* c = dynamic_cast<CControl*>(section->getView(i));
        if (c && c->getParameterIndex() == index) return c;
    }
    return nullptr;
}

// The first drop field of a kind in a section.
HighlightView* fieldOf(CViewContainer* section, const char* kind) {
    for (int32_t i = 0; section && i < section->getNbViews(); ++i)
        if (section->getView(i)->isTypeOf(kind)) return static_cast<HighlightView*>(section->getView(i));
    return nullptr;
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        XServer::ensure();
        if (!XServer::ready()) GTEST_SKIP() << "no X display: " << XServer::reason();
        input = openInputDisplay();
        ASSERT_NE(input, nullptr);
        if (!hasXTest(input)) GTEST_SKIP() << "the X server has no XTest extension";
        Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
        plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        core = plugin->getCore();
        core->getChunk()->setGuiScale(1);
        gui.reset(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
        static_cast<AaxEditor&>(*gui).attach(plugin.get());
        unsigned long topLevel = 0;
        static_cast<AaxEditor&>(*gui).openView(&topLevel);
        frame = gui->getOpenFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->getNativeWindow(), 0u) << "the editor did not open a window";
        ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    }
    void TearDown() override {
        if (gui) static_cast<AaxEditor&>(*gui).closeView();
        gui.reset();
        plugin.reset();
        if (input) XCloseDisplay(input);
    }

    // The host's timer: the editor's idle (which handles the window's events) and an audio block.
    // Runs until pred holds; the generous limit only ends a test that has already failed.
    bool pumpUntil(const std::function<bool()>& pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (std::chrono::steady_clock::now() < end) {
            static_cast<AaxEditor&>(*gui).onIdle();
            host.render(*plugin, 32);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A few idle passes so that queued input is handled.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            static_cast<AaxEditor&>(*gui).onIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool viewable() {
        XWindowAttributes a;
        return XGetWindowAttributes(input, Window(frame->getNativeWindow()), &a) && a.map_state == IsViewable;
    }
    static void moveOn(Display* d, CFrame* f, const CPoint& p) {
        int rx, ry;
        Window child;
        XTranslateCoordinates(d, Window(f->getNativeWindow()), DefaultRootWindow(d), int(p.x), int(p.y), &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XSync(d, False);
    }
    void moveTo(const CPoint& p) { moveOn(input, frame, p); }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(input, which, down, CurrentTime);
        XSync(input, False);
    }
    void click(const CPoint& p) {
        moveTo(p);
        settle();
        button(1, true);
        settle();
        button(1, false);
        settle();
    }
    Section* section(int32_t id) { return gui->getSection(id); }
    float stored(int32_t index) { return float(core->getBank()->getParameterInfo(index)->value); }

    // Right-drags from one point to another; returns whether the overlay showed the drag and,
    // when onField is set, lit the field under the pointer.
    bool rightDrag(const CPoint& from, const CPoint& to, const char* shot = nullptr, bool onField = true) {
        KnobDragMouseObserver* observer = gui->getDragObserver();
        moveTo(from);
        settle();
        button(3, true);
        bool shown = pumpUntil([&] { return observer->getOverlay()->isVisible(); });
        moveTo(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        settle();
        moveTo(to);
        bool under = !onField || pumpUntil([&] {
            for (const DragCandidate& c : observer->getCandidates())
                if (c.state == DragCandidate::kUnderPointer) return true;
            return false;
        });
        if (shot) frame->renderToPng(zelvo::test::screenshotPath(shot).string());
        button(3, false);
        pumpUntil([&] { return !observer->getOverlay()->isVisible(); });
        return shown && under;
    }

    // Chooses from a pop-up: the user thread clicks at `open` (button 1 or 3), waits for the
    // pop-up window, then clicks the row at `row` below the pop-up's top-left corner (or
    // presses Escape when row is negative). This thread runs the editor meanwhile.
    bool choose(const CPoint& open, unsigned which, const CPoint& popupCorner, int row) {
        std::atomic<bool> done{false}, sawPopup{false};
        CFrame* f = frame;
        std::thread user([&] {
            Display* d = XOpenDisplay(nullptr);
            moveOn(d, f, open);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            XTestFakeButtonEvent(d, which, True, CurrentTime);
            XSync(d, False);
            XTestFakeButtonEvent(d, which, False, CurrentTime);
            XSync(d, False);
            for (int i = 0; i < 60000 && !popupShown(d); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawPopup = popupShown(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (row >= 0) {
                // Rows are 20 pixels high at 100 %, separators 7, below a 2-pixel border.
                moveOn(d, f, CPoint(popupCorner.x + 30, popupCorner.y + row));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XSync(d, False);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XSync(d, False);
            } else {
                KeyCode escape = XKeysymToKeycode(d, XK_Escape);
                XTestFakeKeyEvent(d, escape, True, CurrentTime);
                XTestFakeKeyEvent(d, escape, False, CurrentTime);
                XSync(d, False);
            }
            for (int i = 0; i < 60000 && popupShown(d); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            XCloseDisplay(d);
            done = true;
        });
        pumpUntil([&] { return done.load(); });
        user.join();
        settle();
        return sawPopup;
    }
    // The main menu's row y for entry `entry` (0-based), counting `separators` before it.
    CPoint mainMenuCorner() {
        COptionMenu* menu = section(kTopBar)->getOptionMenu(CmnGUI::kMainMenu);
        const CRect r = menu->getFrameRect();
        return CPoint(r.left, r.bottom);
    }
    static int row(int entry, int separators) { return 2 + 20 * (entry - separators) + 7 * separators + 10; }

    zelvo::test::UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin;
    PluginBase* core = nullptr;
    std::unique_ptr<Zelvo_GUI> gui;
    CFrame* frame = nullptr;
    Display* input = nullptr;
};

TEST_F(EditorWindow, DraggingTheCutoffKnobAssignsModulationAndUndoTakesItBack) {
    CControl* cutoff = controlOf(section(kFilter), kCutoff);
    ASSERT_NE(cutoff, nullptr);

    // Show LFO 1 on the left half: the third of five pages of the left switch.
    CControl* leftSwitch = section(kPageSelector)->getHorizontalSwitch(ModLSelector::kLeftSwitch);
    const CRect s = leftSwitch->getFrameRect();
    click(CPoint(s.left + s.getWidth() * 2.5 / 5, (s.top + s.bottom) / 2));
    ASSERT_TRUE(pumpUntil([&] { return section(kLfo1)->isVisible(); }));

    // Right-drag the cutoff knob onto LFO 1's first target field: LFO 1 now moves the cutoff.
    HighlightView* lfoTarget = fieldOf(section(kLfo1), "HighlightTrgView");
    ASSERT_NE(lfoTarget, nullptr);
    ASSERT_EQ(lfoTarget->getParameterIndex(), kLfo1Target1);
    const float before = stored(kLfo1Target1);
    const float knobBefore = cutoff->getValue();
    EXPECT_TRUE(rightDrag(centre(cutoff), centre(lfoTarget), "drag_cutoff_onto_lfo.png"));
    ASSERT_TRUE(pumpUntil([&] { return stored(kLfo1Target1) == 45 * 0.001001001f; })) << stored(kLfo1Target1);
    EXPECT_EQ(cutoff->getValue(), knobBefore) << "the drag does not turn the knob";

    // The undo button of the performance panel takes it back.
    CKickButton* undo = section(kPerformance)->getKickButton(McrGUI::kUndo);
    ASSERT_NE(undo, nullptr);
    click(centre(undo));
    EXPECT_TRUE(pumpUntil([&] { return stored(kLfo1Target1) == before; })) << stored(kLfo1Target1);

    // The matrix: macro 1 onto slot 1's source field and the cutoff onto its target field make
    // a route from Mod1 to the cutoff.
    click(centre(section(kPageSelector)->getOnOffButton(ModLSelector::kMatrixButton)));
    ASSERT_TRUE(pumpUntil([&] { return section(kMatrixPage1)->isVisible(); }));
    HighlightView* source = fieldOf(section(kMatrixPage1), "HighlightSrcView");
    HighlightView* target = fieldOf(section(kMatrixPage1), "HighlightTrgView");
    ASSERT_TRUE(source && target);
    const float sourceBefore = stored(source->getParameterIndex()), targetBefore = stored(target->getParameterIndex());
    CControl* macro = controlOf(section(kPerformance), kMacro1);
    ASSERT_NE(macro, nullptr);
    EXPECT_TRUE(rightDrag(centre(macro), centre(source)));
    EXPECT_TRUE(rightDrag(centre(cutoff), centre(target), "drag_cutoff_onto_matrix.png"));
    EXPECT_TRUE(pumpUntil([&] {
        return stored(source->getParameterIndex()) == 26 * 0.001001001f && stored(target->getParameterIndex()) == 45 * 0.001001001f;
    }));
    frame->renderToPng(zelvo::test::screenshotPath("matrix_route.png").string());

    // A release beside every field changes nothing.
    const float unchanged = stored(target->getParameterIndex());
    // (Taken a little off the last press's place, which a quick second press there would make a double click.)
    EXPECT_TRUE(rightDrag(CPoint(centre(cutoff).x + 8, centre(cutoff).y + 8), CPoint(5, 5), nullptr, false));
    settle();
    EXPECT_EQ(stored(target->getParameterIndex()), unchanged);

    click(centre(undo));
    click(centre(undo));
    EXPECT_TRUE(pumpUntil([&] {
        return stored(source->getParameterIndex()) == sourceBefore && stored(target->getParameterIndex()) == targetBefore;
    }));
}

TEST_F(EditorWindow, MainMenuOpensAboutPreferencesAndTheMidiMapQuestion) {
    auto* box = static_cast<MessageBoxDialog*>(section(kMessageBox));
    auto* preferences = static_cast<ConfigDialog*>(section(kPreferences));
    ASSERT_TRUE(box && preferences);
    ASSERT_FALSE(box->isVisible());
    const CPoint menu = centre(section(kTopBar)->getOptionMenu(CmnGUI::kMainMenu));

    // About, then Ok.
    ASSERT_TRUE(choose(menu, 1, mainMenuCorner(), row(0, 0)));
    ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); }));
    EXPECT_NE(box->getMessage().find("Version: "), std::string::npos) << box->getMessage();
    frame->renderToPng(zelvo::test::screenshotPath("about.png").string());
    click(centre(box->getButton(0)));
    EXPECT_TRUE(pumpUntil([&] { return !box->isVisible(); }));

    // Preferences, then Cancel.
    ASSERT_TRUE(choose(menu, 1, mainMenuCorner(), row(3, 0)));
    ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
    frame->renderToPng(zelvo::test::screenshotPath("preferences.png").string());
    click(centre(preferences->getKickButton(ConfigDialog::kCancel)));
    EXPECT_TRUE(pumpUntil([&] { return !preferences->isVisible(); }));

    // Reset MIDI Learn Table asks first; No keeps the map, Yes resets it.
    MidiLearnTable* table = core->getMidiLearnTable();
    table->setEntry(20, 57);
    for (int answerTag : {4, 3}) {   // No, then Yes
        ASSERT_TRUE(choose(menu, 1, mainMenuCorner(), row(5, 1)));
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); }));
        EXPECT_EQ(box->getMessage(), "Do you really want to reset MIDI map?");
        click(centre(box->getButton(answerTag)));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
        settle();
        if (answerTag == 4) EXPECT_EQ(table->getEntry(20), 57);
        else EXPECT_NE(table->getEntry(20), 57);
    }
}

TEST_F(EditorWindow, RightClickInEmptySpaceOpensTheContextMenu) {
    // A point of the editor where no control lies.
    CPoint empty(-1, -1);
    for (int y = 5; y < int(frame->getHeight()) && empty.x < 0; y += 3)
        for (int x = 5; x < int(frame->getWidth()) && empty.x < 0; x += 3) {
            CView* v = frame->getViewAt(CPoint(x, y), true);
            if (v && !dynamic_cast<CControl*>(v)) empty = CPoint(x, y);
        }
    ASSERT_GE(empty.x, 0);
    EXPECT_TRUE(choose(empty, 3, empty, -1)) << "no pop-up appeared at " << empty.x << ", " << empty.y;
}

}  // namespace
