// The preset browser lies over the synth panels while it is shown: every click and wheel notch inside
// it belongs to it. In a real X window, single clicks and wheel notches (XTest) on each greyed button
// of the browser and over a grid of its free spots must leave the sound (every parameter value), the
// editor's pages and the window's picture (the top bar's status display, the greyed buttons still
// drawn) unchanged. They go in batches; each batch is compared once, and a failing batch leaves its
// picture beside the reference in the test's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "editor/Section.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/IMouseObserver.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

constexpr int32_t kTopBar = 0, kLibButton = 4;
constexpr int32_t kLastPanel = PresetManager::kSectionId - 1;  // every synth panel lies below the browser

// Counts the presses and releases the frame was given and remembers the last pointer move, so that a
// test knows when the window's queued input has been handled without waiting on the clock.
struct InputCounter : IMouseObserver {
    int downs = 0, ups = 0;
    CPoint lastMove{-1, -1};
    CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override { return ++downs, kMouseEventNotHandled; }
    CMouseEventResult onMouseUp(CFrame*, const CPoint&, const CButtonState&) override { return ++ups, kMouseEventNotHandled; }
    CMouseEventResult onMouseMoved(CFrame*, const CPoint& where, const CButtonState&) override {
        lastMove = where;
        return kMouseEventNotHandled;
    }
};

// What a click that lands on the browser must not change.
struct EditorState {
    std::vector<float> values;      // every parameter
    std::vector<bool> panelsShown;  // the synth panels' visibility: the pages the selectors show
    bool presetModified = false;
    bool operator==(const EditorState& o) const {
        return values == o.values && panelsShown == o.panelsShown && presetModified == o.presetModified;
    }
};

struct BrowserClicks : BrowserWindowRig {
    InputCounter counter;

    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        frame->registerMouseObserver(&counter);
    }
    void TearDown() override {
        if (frame) frame->unregisterMouseObserver(&counter);
        BrowserWindowRig::TearDown();
    }

    // Queues a move and a left click at each point (frame coordinates); returns once the frame has
    // handled every press and release (a pop-up menu that opened would take some of them).
    ::testing::AssertionResult clickAll(const std::vector<CPoint>& points) {
        const int downs = counter.downs + int(points.size()), ups = counter.ups + int(points.size());
        for (const CPoint& p : points) {
            const CPoint r = toRoot(p);
            XTestFakeMotionEvent(input, -1, int(r.x), int(r.y), CurrentTime);
            XTestFakeButtonEvent(input, 1, True, CurrentTime);
            XTestFakeButtonEvent(input, 1, False, CurrentTime);
        }
        XSync(input, False);
        if (pumpUntil([&] { return counter.downs >= downs && counter.ups >= ups; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window got " << counter.downs << " of " << downs << " presses";
    }
    void click(const CPoint& p) { ASSERT_TRUE(clickAll({p})); }
    // A notch of the wheel (away from the user) at each point; returns once the frame has handled them,
    // which a click queued behind them shows.
    ::testing::AssertionResult wheelAll(const std::vector<CPoint>& points, const CPoint& thenClick) {
        for (const CPoint& p : points) {
            const CPoint r = toRoot(p);
            XTestFakeMotionEvent(input, -1, int(r.x), int(r.y), CurrentTime);
            XTestFakeButtonEvent(input, 4, True, CurrentTime);
            XTestFakeButtonEvent(input, 4, False, CurrentTime);
        }
        return clickAll({thenClick});
    }
    // Puts the pointer at p and waits until the frame has seen it there, so hover marks are the same
    // for every picture taken.
    bool rest(const CPoint& p) {
        const CPoint r = toRoot(p);
        XTestFakeMotionEvent(input, -1, int(r.x), int(r.y), CurrentTime);
        XSync(input, False);
        return pumpUntil([&] { return counter.lastMove == p; });
    }

    EditorState state() {
        EditorState s;
        Bank* bank = plugin->getCore()->getBank();
        for (int i = 0; i < kParameterCount; ++i) s.values.push_back(float(bank->getParameterInfo(i)->value));
        for (int32_t id = 0; id <= kLastPanel; ++id) s.panelsShown.push_back(gui->getSection(id) && gui->getSection(id)->isVisible());
        s.presetModified = browser->getModel()->presetModified;
        return s;
    }
    static std::string describeChange(const EditorState& before, const EditorState& after) {
        std::string out;
        for (size_t i = 0; i < before.values.size(); ++i)
            if (before.values[i] != after.values[i])
                out += " parameter " + std::to_string(i) + ": " + std::to_string(before.values[i]) + " -> " + std::to_string(after.values[i]) + ";";
        for (size_t i = 0; i < before.panelsShown.size(); ++i)
            if (before.panelsShown[i] != after.panelsShown[i])
                out += " panel " + std::to_string(i) + (after.panelsShown[i] ? " shown;" : " hidden;");
        if (before.presetModified != after.presetModified) out += " preset marked modified;";
        return out;
    }

    std::string loadedName() { return plugin->getCore()->getBank()->getWorkingPreset(-1)->getName(); }

    // The browser's buttons and menus that are shown but greyed (mouse-disabled), at any depth.
    static void collectGreyed(CViewContainer* container, std::vector<CControl*>& out) {
        for (int32_t i = 0; i < container->getNbViews(); ++i) {
            CView* v = container->getView(i);
            if (!v->isVisible()) continue;
            if (auto* cc = v->asViewContainer()) collectGreyed(cc, out);
            const bool button = v->isTypeOf("CKickButton") || v->isTypeOf("COnOffButton") || v->isTypeOf("COptionMenu") ||
                                v->isTypeOf("CTextButton");
            if (button && !v->getMouseEnabled()) out.push_back(static_cast<CControl*>(v));
        }
    }
    // Single clicks and wheel notches on every greyed button of the browser and over a grid of its free
    // spots (every 16 pixels, enabled controls and lists left out), in batches: after each batch every
    // parameter, the pages shown and the window's picture are as they were. what names the browser's state.
    void sweep(const std::string& what) {
        const CRect area = browser->getFrameRect();
        std::vector<CPoint> targets;
        std::vector<CControl*> greyed;
        collectGreyed(browser, greyed);
        for (CControl* c : greyed) targets.push_back(c->getFrameRect().getCenter());
        for (CCoord y = area.top + 8; y < area.bottom; y += 16)
            for (CCoord x = area.left + 8; x < area.right; x += 16)
                if (frame->getViewAt(CPoint(x, y), true, true) == browser) targets.emplace_back(x, y);
        ASSERT_GT(targets.size(), greyed.size()) << what << ": free spots";
        const CPoint restAt = targets.back();
        // A first click takes the keyboard focus from the list that had it, as any click on the panel does.
        click(restAt);
        ASSERT_TRUE(rest(restAt));
        const EditorState reference = state();
        const std::vector<uint32_t> referencePicture = picture();
        constexpr size_t kBatch = 96;
        for (size_t first = 0; first < targets.size(); first += kBatch) {
            const size_t last = std::min(targets.size(), first + kBatch);
            const std::string batch = what + ", targets " + std::to_string(first) + "-" + std::to_string(last);
            const std::vector<CPoint> points(targets.begin() + ptrdiff_t(first), targets.begin() + ptrdiff_t(last));
            EXPECT_TRUE(clickAll(points)) << batch << ": not every click reached the window";
            EXPECT_TRUE(wheelAll(points, restAt)) << batch << ": not every wheel notch reached the window";
            EXPECT_TRUE(rest(restAt));
            const EditorState now = state();
            EXPECT_TRUE(now == reference) << batch << ":" << describeChange(reference, now);
            // The picture settles once the last pass has drawn what the clicks changed.
            const bool samePicture = pumpUntil([&] { return picture() == referencePicture; });
            if (!samePicture) {
                writePng(referencePicture, "browser_clicks_" + what + "_before.png");
                writePng(picture(), "browser_clicks_" + what + "_after.png");
            }
            EXPECT_TRUE(samePicture) << batch << " changed the picture: see " << ::testing::TempDir();
            if (HasFailure()) return;
        }
    }
    // LIB in the top bar opens the browser over the panels.
    void openBrowser() {
        Section* topBar = gui->getSection(kTopBar);
        ASSERT_NE(topBar, nullptr);
        click(topBar->getOnOffButton(kLibButton)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    void chooseFolder(const std::string& name) {
        const int32_t row = folderRow(name);
        ASSERT_GE(row, 0) << name;
        click(cellCentre(browser->getLeftBrowser(), row, 0));
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == name; })) << name;
    }
    void choosePreset(const std::string& name) {
        int32_t row = -1;
        ASSERT_TRUE(pumpUntil([&] { return (row = rowNamed(name)) >= 0; })) << name;
        click(cellCentre(browser->getTableBrowser(), row, 0));
        ASSERT_TRUE(pumpUntil([&] { return loadedName() == name; })) << name;
    }
    // The left pane's kind by its tab (0 folders, 1 authors, 2 tags, 3 favourites), clicked.
    void chooseCategory(int32_t kind) {
        const CRect tabs = browser->getHorizontalSwitch(PresetManager::kCategoryTag)->getFrameRect();
        click(CPoint(tabs.left + tabs.getWidth() * (kind + 0.5) / 4, tabs.getCenter().y));
        ASSERT_TRUE(pumpUntil([&] { return browser->getCategoryKind() == kind; }));
    }
};

TEST_F(BrowserClicks, GreyedButtonsAndFreeSpotsTakeTheirClicksInEveryState) {
    openBrowser();
    // The factory folder: read-only, nothing selected.
    chooseFolder("Factory Sounds");
    ASSERT_NO_FATAL_FAILURE(sweep("factory_folder"));
    if (HasFailure()) return;  // what a click reached decides the states after it
    // A folder of the user's with no preset selected: favourite and info are greyed.
    chooseFolder("Keys");
    ASSERT_NO_FATAL_FAILURE(sweep("folder"));
    if (HasFailure()) return;
    // One preset selected and loaded.
    choosePreset("Bell Keys");
    ASSERT_NO_FATAL_FAILURE(sweep("preset"));
    if (HasFailure()) return;
    // The authors list: the folder buttons are greyed.
    chooseCategory(1);
    sweep("authors");
}

}  // namespace
}  // namespace zelvo::test
