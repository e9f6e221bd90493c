// The browser's lists on a temporary workspace, used as a user would: folders selected in the tree
// fill the table, clicks and arrow keys load presets, loads are undone, favourites stored, the history
// grouped by day, the global search taken literally and program changes walking the browse list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "BrowserPanelRig.h"
#include "browser/PresetLoadUndoItems.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CKnob.h"
#include "support/BusyOnNthRead.h"
#include "support/GuiTestUtil.h"

namespace zelvo::test {
namespace {

std::vector<std::string> names(const std::vector<TableItem>& rows) {
    std::vector<std::string> out;
    for (const TableItem& r : rows) out.push_back(r.name);
    return out;
}

const std::vector<std::string> kLibrary = {"Pads/Air.zvp2", "Pads/Glass.zvp2", "Pads/Warm.zvp2", "Bass/Deep.zvp2", "Bass/Sub.zvp2"};

TEST(BrowserPanel, TreeListsBothLibrariesAndAFolderFillsTheTable) {
    BrowserPanelRig rig(kLibrary, 1, {"Leads/Bright.zvp2"});
    std::vector<std::string> tree;
    for (const BrowserFolder& f : rig.tree().getRows()) tree.push_back(f.name + "@" + std::to_string(f.depth));
    EXPECT_EQ(tree, (std::vector<std::string>{"Factory Sounds@0", "Leads@1", "User Library@0", "Bass@1", "Pads@1"}));
    rig.selectFolder("Pads");
    EXPECT_EQ(names(rig.rows()), (std::vector<std::string>{"Air", "Glass", "Warm"}));
    EXPECT_EQ(rig.w.storage.getWorkspaceFolder().empty(), false);
    rig.selectFolder("Bass");
    EXPECT_EQ(names(rig.rows()), (std::vector<std::string>{"Deep", "Sub"}));
    // Selecting a root lists nothing of its own; an empty folder gives one column and no rows.
    EXPECT_EQ(rig.table().dbGetNumColumns(rig.panel->getTableBrowser()), 1);
}

TEST(BrowserPanel, ClicksAndArrowKeysLoadAndLoadsAreUndone) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    CDataBrowser* table = rig.panel->getTableBrowser();
    BrowserPanelRig::click(table, 0);
    EXPECT_EQ(rig.workingName(), "Air");
    rig.key(table, VKEY_DOWN);
    EXPECT_EQ(rig.workingName(), "Glass");
    rig.key(table, VKEY_DOWN);
    EXPECT_EQ(rig.workingName(), "Warm");
    rig.key(table, VKEY_DOWN);
    EXPECT_EQ(rig.workingName(), "Warm") << "the last preset stays";
    rig.key(table, VKEY_UP);
    EXPECT_EQ(rig.workingName(), "Glass");
    EXPECT_EQ(rig.recorder.loadedRows.back(), 1);
    EXPECT_TRUE(rig.rows()[1].isLoaded);

    // One undo entry: the preset before the last load.
    ASSERT_EQ(rig.effect->undoCount(), 1u);
    EXPECT_EQ(rig.effect->redoCount(), 0u);
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Warm");
    EXPECT_EQ(rig.recorder.loadedRows.back(), 2) << "the stored browse index comes back";
    EXPECT_EQ(rig.table().getLoadedCell().row, 2);
    EXPECT_EQ(rig.effect->redoCount(), 1u);
    rig.effect->redo();
    EXPECT_EQ(rig.workingName(), "Glass");
    EXPECT_EQ(rig.effect->undoCount(), 1u);
}

// The undo lists belong to the editor's effect and outlive the panel, which a theme or scale change
// destroys and builds anew: an entry reaches the panel of the moment, never the one it was made by.
TEST(BrowserPanel, LoadsAreUndoneAfterTheScaleChanged) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 2);
    ASSERT_EQ(rig.workingName(), "Warm");
    ASSERT_EQ(rig.effect->undoCount(), 1u);

    rig.rebuildPanel(2);
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Air");
    EXPECT_EQ(rig.table().getLoadedCell().row, 0);
    EXPECT_EQ(rig.effect->redoCount(), 1u);
    rig.rebuildPanel(3);
    rig.effect->redo();
    EXPECT_EQ(rig.workingName(), "Warm");
    EXPECT_EQ(rig.effect->undoCount(), 1u);

    // While no browser panel is built (the editor closed), the entry does nothing and goes.
    rig.closePanel();
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Warm");
    EXPECT_EQ(rig.effect->undoCount(), 0u);
    EXPECT_EQ(rig.effect->redoCount(), 0u);
}

TEST(BrowserPanel, InitValuesAreUndoneAfterTheThemeChanged) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 1);
    ASSERT_EQ(rig.workingName(), "Glass");
    const float glassValue = rig.w.bank->getWorkingPreset(-1)->getParameters()[0];
    rig.effect->pushUndoItem(new InitPresetUndoItem(rig.panel->getEffect(), *rig.w.bank->getWorkingPreset(-1)));
    Preset init;
    init.setName("Init");
    rig.w.bank->loadPreset(&init, true);
    ASSERT_EQ(rig.workingName(), "Init");
    rig.rebuildPanel(1);
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Glass");
    EXPECT_EQ(rig.w.bank->getWorkingPreset(-1)->getParameters()[0], glassValue);
    rig.rebuildPanel(2);
    rig.effect->redo();
    EXPECT_EQ(rig.workingName(), "Init");
}

TEST(BrowserPanel, UndoOfAPresetThatLeftTheDatabaseDoesNothing) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Bass");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 1);
    ASSERT_EQ(rig.workingName(), "Sub");
    std::filesystem::remove(rig.w.workspace / "Bass/Deep.zvp2");
    rig.w.storage.reindex(true, true, "");
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Sub");
    EXPECT_EQ(rig.effect->redoCount(), 0u);
}

TEST(BrowserPanel, FavouritesAreStoredInTheWorkspaceDatabase) {
    BrowserPanelRig rig(kLibrary);
    const int32_t air = rig.w.idOf("Air"), warm = rig.w.idOf("Warm");
    rig.panel->enqueueIdleWorker(rig.panel->makeMarkFavoritesWorker({air, warm}, true));
    rig.idle();
    // A connection of its own reads what the file holds.
    MetadataStorage reopened;
    reopened.setWorkspace(rig.w.bank.get(), rig.w.workspace.string(), rig.w.factory.string());
    for (auto [id, favourite] : {std::pair{air, true}, std::pair{warm, true}, std::pair{rig.w.idOf("Glass"), false}}) {
        PresetRecord record;
        ASSERT_FALSE(reopened.getPresetById(id, record).isError());
        EXPECT_EQ(record.isFavorite, favourite) << record.name;
    }
    // The favourites tree lists the folder that holds them, and only the favourites.
    rig.panel->showCategory(3, true, true);
    rig.selectFolder("Pads", rig.panel->getFavoritesDelegate());
    EXPECT_EQ(names(rig.rows()), (std::vector<std::string>{"Air", "Warm"}));
}

TEST(BrowserPanel, HistoryGroupsLoadsByDay) {
    BrowserPanelRig rig(kLibrary);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(rig.w.storage.getDatabasePath().c_str(), &db), SQLITE_OK);
    const std::string sql = "INSERT INTO aax_preset_history (preset_id, timestamp) VALUES (" + std::to_string(rig.w.idOf("Deep")) +
                            ", '2026-03-01 09:15:00'), (" + std::to_string(rig.w.idOf("Air")) + ", '2026-03-02 10:00:00'), (" +
                            std::to_string(rig.w.idOf("Glass")) + ", '2026-03-02 11:30:00'), (" + std::to_string(rig.w.idOf("Sub")) +
                            ", '2026-03-02 12:45:00');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    rig.panel->showHistory(true, true);
    CHistoryBrowserDelegate& history = *rig.panel->getHistoryDelegate();
    history.reload();
    std::vector<std::string> shown;
    for (const HistoryItem& row : history.getRows()) shown.push_back(CHistoryBrowserDelegate::isDateLine(row) ? "# " + row.name : row.timeOfDay + " " + row.name);
    EXPECT_EQ(shown, (std::vector<std::string>{"# Mar 2, 2026", "12:45 Sub", "11:30 Glass", "10:00 Air", "# Mar 1, 2026", "09:15 Deep"}));
    // A click loads the entry; the next step skips the date line and wraps round.
    BrowserPanelRig::click(rig.panel->getHistoryBrowser(), 3);
    EXPECT_EQ(rig.workingName(), "Air");
    EXPECT_TRUE(rig.model->fromHistory);
    history.step(SwitchPresetEvent::kNext);
    EXPECT_EQ(rig.workingName(), "Deep");
    history.step(SwitchPresetEvent::kNext);
    EXPECT_EQ(rig.workingName(), "Sub");
    BrowserPanelRig::click(rig.panel->getHistoryBrowser(), 0);
    EXPECT_EQ(rig.workingName(), "Sub") << "a date line loads nothing";
}

// A load from the history or the global search that the index refuses (another instance holds it) says
// so with the lock's text and keeps the sound; one of a preset that has left the index says nothing.
TEST(BrowserPanel, ASideListsLoadTheLockRefusesSaysTheLock) {
    BrowserPanelRig rig(kLibrary);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(rig.w.storage.getDatabasePath().c_str(), &db), SQLITE_OK);
    const std::string sql = "INSERT INTO aax_preset_history (preset_id, timestamp) VALUES (" + std::to_string(rig.w.idOf("Air")) +
                            ", '2026-03-02 10:00:00');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto showHistory = [&] {
        rig.panel->showHistory(true, true);
        rig.panel->getHistoryDelegate()->reload();
        EXPECT_EQ(rig.panel->getHistoryDelegate()->getRows().size(), 2u);  // its day and Air
        return rig.panel->getHistoryBrowser();
    };
    const auto search = [&] {
        rig.panel->showHistory(false, true);
        rig.panel->showGlobalSearch(true);
        rig.panel->setGlobalSearchText("Warm");
        rig.idle();
        rig.panel->getGlobalSearchBrowser()->recalculateLayout(true);
        return rig.panel->getGlobalSearchBrowser();
    };
    const std::string sound = rig.workingName();
    const std::string locked = "Failed to load preset\nWorkspace is locked by another Zelvo. Please try later.";
    struct Row {
        const char* list;
        std::function<CDataBrowser*()> show;
        int32_t row;
        const char* loads;
    } rows[] = {{"history", showHistory, 1, "Air"}, {"global search", search, 0, "Warm"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        CDataBrowser* list = row.show();
        rig.recorder.messages.clear();
        {
            BusyOnNthRead busy;
            busy.arm(1);
            BrowserPanelRig::click(list, row.row);
        }
        EXPECT_EQ(rig.recorder.messages, std::vector<std::string>{locked});
        EXPECT_EQ(rig.workingName(), sound) << "the sound changed";
        // The lock let go, the same click loads it.
        BrowserPanelRig::click(list, row.row);
        EXPECT_EQ(rig.workingName(), row.loads);
        rig.w.bank->getWorkingPreset(-1)->setName(sound.c_str());
    }
    // A preset gone from the index since it was listed loads nothing, without a box.
    rig.recorder.messages.clear();
    std::filesystem::remove(rig.w.workspace / "Pads/Warm.zvp2");
    rig.w.storage.reindex(true, true, "");
    BrowserPanelRig::click(rig.panel->getGlobalSearchBrowser(), 0);
    EXPECT_EQ(rig.recorder.messages, std::vector<std::string>{});
    EXPECT_EQ(rig.workingName(), sound);
}

TEST(BrowserPanel, GlobalSearchTakesWildcardsLiterally) {
    BrowserPanelRig rig({"Pads/50% Pad.zvp2", "Pads/5000 Pad.zvp2", "Keys/a_b Keys.zvp2", "Keys/axb Keys.zvp2"});
    CGlobalSearchBrowserDelegate& search = *rig.panel->getGlobalSearchDelegate();
    CDataBrowser* list = rig.panel->getGlobalSearchBrowser();
    rig.panel->showGlobalSearch(true);
    struct Case {
        const char* typed;
        std::vector<std::string> found;
    } cases[] = {
        {"50%", {"50% Pad"}},
        {"a_b", {"a_b Keys"}},
        {"pad", {"50% Pad", "5000 Pad"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        rig.panel->setGlobalSearchText(c.typed);
        EXPECT_EQ(search.guidanceText(), CGlobalSearchBrowserDelegate::kSearchingText);
        rig.idle();
        list->recalculateLayout(true);
        if (c.found.empty()) {
            EXPECT_EQ(std::string(search.guidanceText()), "Please type preset name") << "blanks only";
        }
        std::vector<std::string> found;
        for (const PresetListItem& p : search.getResults()) found.push_back(p.name);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.typed;
    }
    rig.panel->setGlobalSearchText("50%");
    rig.idle();
    list->recalculateLayout(true);
    BrowserPanelRig::click(list, 0);
    EXPECT_EQ(rig.workingName(), "50% Pad");
}

TEST(BrowserPanel, SearchDebouncingFiltersOnceForABurstOfKeys) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    EventRecorder filters;
    rig.w.bus.subscribe(EventIds::UpdatePresetFilter, &filters);
    for (const char* text : {"g", "gl", "gla"}) {
        rig.panel->setFilterText(text);
        rig.panel->onIdle();
    }
    rig.idle();
    EXPECT_EQ(filters.count(EventIds::UpdatePresetFilter), 1);
    EXPECT_EQ(names(rig.rows()), (std::vector<std::string>{"Glass"}));
    rig.w.bus.unsubscribeAll(&filters);
}

TEST(BrowserPanel, ProgramChangesWalkTheBrowseList) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    ASSERT_EQ(rig.model->browseList.size(), 3u);
    struct Step {
        int32_t kind, index;
        const char* expected;
    } steps[] = {
        {SwitchPresetEvent::kByIndex, 2, "Warm"},
        {SwitchPresetEvent::kPrevious, -1, "Glass"},
        {SwitchPresetEvent::kNext, -1, "Warm"},
        {SwitchPresetEvent::kByIndex, 7, "Warm"},  // outside the list: nothing
        {SwitchPresetEvent::kByIndex, 0, "Air"},
    };
    for (const Step& s : steps) {
        SwitchPresetEvent e(s.kind, s.index, false, true, true);
        rig.w.bus.publish(&e);
        EXPECT_EQ(rig.workingName(), s.expected) << s.kind << " " << s.index;
    }
}

// While the editor is open the panel answers the instance's preset switches as the browser model does
// with it closed: a program change (skip-history flag set) leaves the undo list and the load history
// alone; a learned controller's switch is recorded; the list the loaded preset came from is shown again.
TEST(BrowserPanel, PresetSwitchesFollowTheSkipHistoryFlag) {
    BrowserPanelRig rig(kLibrary);
    struct SkipFlags : IEventProcessor {
        std::vector<bool> skipped;
        void process(IEvent* e) override { skipped.push_back(static_cast<OnPresetLoadedEvent*>(e)->skipHistory); }
    } loads;
    rig.w.bus.subscribe(EventIds::OnPresetLoaded, &loads);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    ASSERT_EQ(rig.workingName(), "Air");
    ASSERT_EQ(rig.effect->undoCount(), 1u);

    struct Case {
        int32_t kind, index;
        bool fromLearn, skipHistory;
        const char* expected;
        size_t undoEntries;
    } cases[] = {
        {SwitchPresetEvent::kByIndex, 2, false, true, "Warm", 1},   // program change: nothing recorded
        {SwitchPresetEvent::kByIndex, 1, true, false, "Glass", 1},  // learned controller: a new load entry
        {SwitchPresetEvent::kByIndex, 128, false, true, "Glass", 1},
    };
    for (const Case& c : cases) {
        loads.skipped.clear();
        SwitchPresetEvent e(c.kind, c.index, c.fromLearn, c.skipHistory, true);
        rig.w.bus.publish(&e);
        EXPECT_EQ(rig.workingName(), c.expected) << c.index;
        EXPECT_EQ(rig.effect->undoCount(), c.undoEntries) << c.index;
        if (c.index < 128) {
            ASSERT_EQ(loads.skipped.size(), 1u) << c.index;
            EXPECT_EQ(loads.skipped[0], c.skipHistory) << "the load history follows the flag";
        }
    }
    // The undo entry of the learned switch takes back to the preset before it.
    rig.effect->undo();
    EXPECT_EQ(rig.workingName(), "Warm");

    // The user went on to the tags and another folder: a switch shows the folder tree again, walking
    // the list the loaded preset came from.
    rig.selectFolder("Bass");
    rig.panel->showCategory(2, true, true);
    ASSERT_EQ(rig.panel->getCategoryKind(), 2);
    SwitchPresetEvent first(SwitchPresetEvent::kByIndex, 0, false, true, true);
    rig.w.bus.publish(&first);
    EXPECT_EQ(rig.panel->getCategoryKind(), 0);
    EXPECT_EQ(rig.workingName(), "Air");

    // A learned next-preset control walks the table even while the history pane was the source.
    rig.model->showHistory = true;
    rig.model->fromHistory = true;
    SwitchPresetEvent next(SwitchPresetEvent::kNext, -1, true, false, true);
    rig.w.bus.publish(&next);
    EXPECT_FALSE(rig.model->fromHistory);
    EXPECT_EQ(rig.workingName(), "Glass");
    rig.w.bus.unsubscribeAll(&loads);
}

TEST(BrowserPanel, RowHeightAndFontFollowTheGuiScale) {
    struct Case {
        int32_t guiScale;
        double fontSize;
        CCoord rowHeight;
    } cases[] = {{1, 12, 18}, {2, 18, 25}, {3, 24, 32}};
    for (const Case& c : cases) {
        BrowserPanelRig rig(kLibrary, c.guiScale);
        EXPECT_EQ(rig.tree().getFont()->getSize(), c.fontSize);
        EXPECT_EQ(rig.tree().rowHeight(), c.rowHeight);
        EXPECT_EQ(rig.panel->getLeftBrowser()->getCellBounds(1, 0).getHeight(), c.rowHeight);
    }
    CDataBrowserDelegateHolder holder;
    BrowserPanelRig rig(kLibrary);
    EXPECT_FALSE(rig.panel->getDelegateHolder()->selectDelegate(4));
    EXPECT_EQ(rig.panel->getDelegateHolder()->getSelectedIndex(), 0);
}

TEST(BrowserPanel, DrawnAtEveryScale) {
    for (int32_t scale : {1, 2, 3}) {
        BrowserPanelRig rig(kLibrary, scale, {"Leads/Bright.zvp2"});
        rig.selectFolder("Pads");
        BrowserPanelRig::click(rig.panel->getTableBrowser(), 1);
        const std::string path = ::testing::TempDir() + "browser_panel_" + std::to_string(scale) + ".png";
        ASSERT_TRUE(rig.frame->renderToPng(path));
        // The selected row of the table is drawn in its fill colour.
        CRect cell = rig.panel->getTableBrowser()->getCellBounds(1, 0);
        const CRect area = rig.panel->getTableBrowser()->getFrameRect();
        const CColor c = guitest::pixelAt(rig.frame, int(area.left + cell.left + 2), int(area.top + cell.top + 2));
        EXPECT_TRUE(guitest::near(c, CColor{206, 221, 233, 255}, 3)) << "scale " << scale << " " << path;
        // The authors list in the same place, its first value selected.
        rig.panel->showCategory(1, true, false);
        BrowserPanelRig::click(rig.panel->getLeftBrowser(), 0, 0, kLButton, 30 * scale);
        const std::string authors = ::testing::TempDir() + "browser_panel_authors_" + std::to_string(scale) + ".png";
        ASSERT_TRUE(rig.frame->renderToPng(authors));
        std::vector<std::string> values;
        for (const MetadataSelection& row : rig.panel->getAuthorsDelegate()->getRows()) values.push_back(row.item.value);
        EXPECT_EQ(values, (std::vector<std::string>{"Ada", "Bo", "Factory"}));
        EXPECT_EQ(rig.rows().size(), 2u) << "Ada's presets";
        // The captions as the editor paints them, and the global-search pane open beside the table.
        rig.panel->showCategory(0, true, false);
        rig.panel->labelControls();
        rig.panel->showGlobalSearch(true);
        ASSERT_TRUE(rig.frame->renderToPng(::testing::TempDir() + "browser_panel_search_" + std::to_string(scale) + ".png"));
    }
}

// The master volume knob sits on the panel's bottom edge between DELETE and INFO: its caption goes
// above it, whole, inside the panel and clear of the buttons, the keyboard and the notes over it.
TEST(BrowserPanel, VolumeCaptionFitsAtEveryScale) {
    for (int32_t scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        BrowserPanelRig rig(kLibrary, scale);
        CKnob* knob = rig.panel->getKnob(PresetManager::kVolumeKnobTag);
        ASSERT_NE(knob, nullptr);
        std::vector<int32_t> captioned;
        const std::vector<Section::CaptionMark> marks = rig.panel->planCaptions(true, CPoint(), &captioned);
        const auto volume = std::find_if(marks.begin(), marks.end(), [](const Section::CaptionMark& m) { return m.text == "Volume"; });
        ASSERT_NE(volume, marks.end()) << "the knob has its caption";
        const CRect box = volume->box;
        EXPECT_LE(box.bottom, knob->getViewSize().top);
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= rig.panel->getWidth() && box.bottom <= rig.panel->getHeight());
        CFontDesc font("Arial", volume->fontSize);
        EXPECT_LE(CDrawContext::measureString(&font, volume->text), box.getWidth());
        EXPECT_GE(box.getHeight(), volume->fontSize) << "as high as its letters";
        for (int32_t i = 0; i < rig.panel->getNbViews(); ++i) {
            CView* v = rig.panel->getView(i);
            if (!v->isVisible()) continue;
            CRect r = v->getViewSize();
            EXPECT_TRUE(r.bound(box).isEmpty()) << "over a view at " << v->getViewSize().left << "," << v->getViewSize().top;
        }
    }
}

}  // namespace
}  // namespace zelvo::test
