// The browser's panel below the table in the real editor window: its name, INFO and FAVOURITE speak of
// the preset that is loaded. After INIT and UNDO (and the neighbouring loads and knob changes taken back)
// the name and INFO follow the preset the step left loaded; after a load from the global search or the
// history whose read of the folder tree meets another instance's lock, FAVOURITE shows the index's mark of
// the loaded preset and its click changes that mark. Screenshots land in the test's temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/PresetListItem.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/panels/CmnGUI.h"
#include "editor/panels/McrGUI.h"
#include "formats/aax/Zelvo_GUI.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextButton.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/BusyOnNthRead.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"
#include <X11/extensions/XTest.h>

namespace zelvo::test {
namespace {

constexpr int32_t kPerformance = 33;  // the section with UNDO and REDO
constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";

struct LoadedPresetPanelWindow : BrowserWindowRig {
    // Made before the instance opens its index: each statement run of it can be refused in turn.
    BusyOnNthRead busy;

    Preset& loaded() { return *core->getBank()->getWorkingPreset(-1); }
    std::string loadedName() { return loaded().getName(); }
    std::string panelName() { return browser->getNameButton()->getText(); }
    bool infoLit() {
        idle(5);
        return browser->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled();
    }
    // UNDO (true) or REDO of the performance panel, clicked.
    void step(bool undo) {
        CKickButton* button = gui->getSection(kPerformance)->getKickButton(undo ? McrGUI::kUndo : McrGUI::kRedo);
        ASSERT_NE(button, nullptr);
        clickView(button);
        idle(10);
    }
    void init() {
        const std::string before = loadedName();
        clickView(gui->getSection(0)->getKickButton(CmnGUI::kInit));
        ASSERT_TRUE(pumpUntil([&] { return loaded().getDatabaseId() == Preset::kNoDatabaseId; })) << "INIT left " << before;
        idle(10);
    }
    // One notch of the mouse wheel over the first macro knob: one step of the undo list.
    void turnKnob() {
        CControl* knob = nullptr;
        CViewContainer* section = gui->getSection(kPerformance);
        for (int32_t i = 0; section && i < section->getNbViews() && !knob; ++i)
            if (auto* c = dynamic_cast<CControl*>(section->getView(i)); c && c->getParameterIndex() == P::macro1) knob = c;
        ASSERT_NE(knob, nullptr);
        const CPoint r = toRoot(inFrame(knob, knob->getViewSize().getCenter()));
        XTestFakeMotionEvent(input, -1, int(r.x), int(r.y), CurrentTime);
        XTestFakeButtonEvent(input, 4, True, CurrentTime);
        XTestFakeButtonEvent(input, 4, False, CurrentTime);
        XSync(input, False);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->presetModified; })) << "the wheel changed no parameter";
        idle(10);
    }
    // The box that said the lock, answered; false when no box said it.
    bool lockSaid() {
        idle(10);
        if (!box->isVisible()) return false;
        const bool locked = box->getMessage().find(kLocked) != std::string::npos;
        clickView(box->getButton(0));
        EXPECT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "the box does not close";
        idle(5);
        return locked;
    }
    std::string indexMarkOf(int32_t id) {
        return indexValue(database, "SELECT CASE is_favorite WHEN 0 THEN 'no' ELSE 'yes' END FROM aax_preset WHERE id = " +
                                        std::to_string(id));
    }
};

// INIT with "apply init to the current preset" on, and the steps around it that UNDO takes back: the panel
// names the preset each step leaves loaded, and INFO takes a click where that preset has a file of the
// workspace to write into (the init sound has none).
TEST_F(LoadedPresetPanelWindow, TheNameAndInfoFollowThePresetUndoBringsBack) {
    core->getConfig()->applyInitToCurrent = 1;
    ASSERT_TRUE(core->getConfig()->save());
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    const struct {
        const char* steps;
        std::function<void()> act;
        std::string name;
        bool info;
    } table[] = {
        {"INIT", [&] { init(); }, "init", false},
        {"INIT, UNDO", [&] { init(); step(true); }, "Glass Cathedral", true},
        {"INIT, UNDO, REDO", [&] { init(); step(true); step(false); }, "init", false},
        {"a load, UNDO", [&] { ASSERT_NO_FATAL_FAILURE(selectPreset("Slow Tide")); step(true); }, "Glass Cathedral", true},
        // Last: the sound stays modified, and a load would ask about it.
        {"a knob turned, UNDO", [&] { turnKnob(); step(true); }, "Glass Cathedral", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.steps);
        // Each row from Glass Cathedral loaded by a click, its undo list holding only that load.
        ASSERT_NO_FATAL_FAILURE(selectPreset("Morning Haze"));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Glass Cathedral"));
        ASSERT_TRUE(infoLit()) << "INFO is greyed on the preset loaded by a click";
        row.act();
        if (HasFatalFailure()) return;
        std::string shot = std::string("panel_after_") + row.steps + ".png";
        for (char& c : shot)
            if (c == ' ' || c == ',') c = '_';
        writePng(picture(), shot);
        EXPECT_EQ(loadedName(), row.name) << "the sound loaded";
        EXPECT_EQ(panelName(), row.name) << "the panel's name";
        EXPECT_EQ(infoLit(), row.info) << "INFO";
    }
}

// The global search or the history loads a preset of another folder while another instance refuses one
// statement run of the index, each in turn. Where the lock's box was shown, FAVOURITE shows the index's mark
// of the preset left loaded and takes clicks, and its click changes that mark.
TEST_F(LoadedPresetPanelWindow, FavouriteSpeaksOfTheLoadedPresetAfterAListedLoadMetTheLock) {
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    COnOffButton* favourite = browser->getOnOffButton(PresetManager::kFavoriteTag);
    COnOffButton* history = browser->getOnOffButton(PresetManager::kHistoryTag);
    COnOffButton* searchPane = browser->getOnOffButton(PresetManager::kGlobalSearchPaneTag);
    // The preset loaded before each load is a favourite, the one loaded is none; the history lists it.
    ASSERT_NO_FATAL_FAILURE(selectFolder("Bass"));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Acid Line"));
    ASSERT_NO_FATAL_FAILURE(selectFolder("Pad"));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Glass Cathedral"));
    clickView(favourite);
    ASSERT_TRUE(pumpUntil([&] { return indexMark("Pad", "Glass Cathedral") == "yes" && browser->getIdleQueue().size() == 0; }));
    const auto backToGlass = [&] {
        ASSERT_NO_FATAL_FAILURE(selectFolder("Pad"));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Glass Cathedral"));
        ASSERT_EQ(favourite->getValue(), 1.f);
    };

    const struct {
        const char* load;
        std::function<void()> show;      // the list shown
        std::function<CDataBrowser*()> list;
        std::function<int32_t()> acid;   // Acid Line's row in it, or -1
    } table[] = {
        {"a load from the global search",
         [&] {
             if (history->getValue() > 0.f) clickView(history);
             ASSERT_TRUE(pumpUntil([&] { return searchPane->isVisible(); }));
             if (!browser->getSplitView()->isChild(browser->getGlobalSearchPane())) clickView(searchPane);
             ASSERT_TRUE(pumpUntil([&] { return browser->getSplitView()->isChild(browser->getGlobalSearchPane()); }));
             clickView(browser->getGlobalSearchField());
             type("Acid");
         },
         [&] { return browser->getGlobalSearchBrowser(); },
         [&] {
             // The results are swapped in whole: taken anew on each look.
             const std::vector<PresetListItem>& found = browser->getGlobalSearchDelegate()->getResults();
             for (size_t i = 0; i < found.size(); ++i)
                 if (found[i].name == "Acid Line") return int32_t(i);
             return -1;
         }},
        {"a load from the history",
         [&] {
             if (browser->getSplitView()->isChild(browser->getGlobalSearchPane())) clickView(searchPane);
             ASSERT_TRUE(pumpUntil([&] { return history->isVisible(); }));
             if (history->getValue() == 0.f) clickView(history);
             ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->showHistory; }));
         },
         [&] { return browser->getHistoryBrowser(); },
         [&] {
             const auto& rows = browser->getHistoryDelegate()->getRows();
             for (size_t i = 0; i < rows.size(); ++i)
                 if (rows[i].historyId != -1 && rows[i].name == "Acid Line") return int32_t(i);
             return -1;
         }},
    };
    for (const auto& source : table) {
        SCOPED_TRACE(source.load);
        ASSERT_NO_FATAL_FAILURE(source.show());
        // The load runs whole on the click: it ends with Acid Line loaded or with a box.
        const auto load = [&] {
            idle(5);  // the history takes the last load on the next idle passes
            int32_t row = -1;
            ASSERT_TRUE(pumpUntil([&] { return (row = source.acid()) >= 0; })) << "Acid Line is not listed";
            // Scrolled to, as the user scrolls a history that each load makes longer.
            source.list()->makeRowVisible(row);
            clickRow(source.list(), row);
            ASSERT_TRUE(pumpUntil([&] { return loadedName() == "Acid Line" || box->isVisible(); })) << "the click loaded nothing";
            idle(10);
        };
        ASSERT_NO_FATAL_FAILURE(backToGlass());
        busy.arm(0);
        ASSERT_NO_FATAL_FAILURE(load());
        const int statements = busy.asked();
        EXPECT_FALSE(box->isVisible()) << box->getMessage();
        EXPECT_EQ(favourite->getValue(), 0.f) << "with the lock free";

        int locked = 0;
        for (int n = 1; n <= statements; ++n) {
            SCOPED_TRACE("busy for statement " + std::to_string(n) + " of " + std::to_string(statements));
            ASSERT_NO_FATAL_FAILURE(backToGlass());
            busy.arm(n);
            ASSERT_NO_FATAL_FAILURE(load());
            busy.arm(0);
            if (!lockSaid()) continue;
            ++locked;
            const int32_t id = loaded().getDatabaseId();
            const std::string mark = indexMarkOf(id);
            const std::string where = " (" + loadedName() + " loaded, folder " + browser->getModel()->selectedFolder.name + ")";
            if (n == statements / 2) writePng(picture(), std::string("favourite_after_lock_") + (&source == table ? "search" : "history") + ".png");
            EXPECT_EQ(std::string(favourite->getValue() > 0.f ? "yes" : "no"), mark) << "FAVOURITE against the index's mark" << where;
            EXPECT_TRUE(favourite->getMouseEnabled()) << "FAVOURITE takes no click" << where;
            if (!favourite->getMouseEnabled()) continue;
            // The click turns the button at once; what it runs has ended once the idle queue is empty.
            const float shown = favourite->getValue();
            clickView(favourite);
            ASSERT_TRUE(pumpUntil([&] { return favourite->getValue() != shown; })) << "the click did not reach FAVOURITE";
            ASSERT_TRUE(pumpUntil([&] { return browser->getIdleQueue().size() == 0; }));
            idle(10);
            EXPECT_NE(indexMarkOf(id), mark) << "FAVOURITE's click left the index's mark" << where;
            lockSaid();
            // The next run starts from the same marks, in the index and in the file.
            const std::string path = loaded().getFilePath();
            std::unique_ptr<Preset> stored = readPresetFile(path, *core->getBank());
            ASSERT_TRUE(stored);
            stored->setFavorite(mark == "yes" ? 1 : 0);
            ASSERT_TRUE(writePresetFileWithFavorite(path, *stored, *core->getBank()));
            ASSERT_FALSE(core->getMetadataStorage()->setFavorite({id}, mark == "yes").isError());
        }
        EXPECT_GT(locked, 0) << "no statement's refusal was said";
        std::cout << source.load << ": " << statements << " statements, " << locked << " said the lock\n";
    }
}

}  // namespace
}  // namespace zelvo::test
