// The rules of the browser's lists one at a time: icon frames, column widths, the preset grid,
// range selection, the folder tree's toggles and remembered factory root, and the metadata lists'
// key selection.
#include <gtest/gtest.h>

#include <cairo.h>

#include "BrowserPanelRig.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"
#include "support/GuiTestUtil.h"

namespace zelvo::test {
namespace {

// The base's icon drawing with icons of our own: frame i of the tree strip and of the bank strip is
// filled with a colour of its own.
struct IconDelegate : DataBrowserDelegateBase {
    IconDelegate(CBitmap* tree, CBitmap* bank) : DataBrowserDelegateBase(nullptr) {
        treeIcon = tree;
        bankIcon = bank;
    }
    int32_t dbGetNumRows(CDataBrowser*) override { return 0; }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser*) override { return 100; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return 18; }
    void dbDrawCell(CDrawContext*, const CRect&, int32_t, int32_t, int32_t, CDataBrowser*) override {}
    void process(IEvent*) override {}
};

TEST(BrowserLists, IconFramesFollowSelectionChildrenAndCollapse) {
    const std::vector<CColor> treeColours = guitest::rainbow(8);
    const std::vector<CColor> bankColours = {CColor{200, 10, 10, 255}, CColor{10, 200, 10, 255}};
    auto* delegate = new IconDelegate(guitest::strip(25, 9, treeColours), guitest::strip(11, 9, bankColours));
    struct Case {
        bool selected, expanded, bank, hasChildren;
        CColor expected;
    } cases[] = {
        {false, true, false, true, treeColours[0]},    // an open row with children
        {true, false, false, false, treeColours[7]},   // a selected collapsed leaf
        {false, false, false, true, treeColours[1]},   // a collapsed row with children
        {true, true, false, false, treeColours[6]},    // a selected open leaf
        {true, false, true, false, bankColours[1]},    // a selected bank
        {false, false, true, false, bankColours[0]},
    };
    for (const Case& c : cases) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 20);
        cairo_t* cr = cairo_create(surface);
        {
            CDrawContext context(cr);
            delegate->drawIconCell(&context, CRect(0, 0, 60, 18), c.selected, c.expanded, c.bank, 1, c.hasChildren);
        }
        cairo_surface_flush(surface);
        // Tree icons start at 6 x level, bank icons 12 further right; both centred in the row.
        const int x = c.bank ? 6 + 12 + 4 : 6 + 4;
        const uint32_t pixel = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + 8 * cairo_image_surface_get_stride(surface))[x];
        const CColor got{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255};
        EXPECT_TRUE(guitest::near(got, c.expected)) << c.selected << c.expanded << c.bank << c.hasChildren;
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    delegate->forget();
}

std::vector<std::string> numbered(const std::string& folder, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(folder + "/P" + (i < 10 ? "0" : "") + std::to_string(i) + ".zvp2");
    return out;
}

TEST(BrowserLists, TheGridFillsTheHeightThenGrowsToTheRight) {
    BrowserPanelRig rig(numbered("Many", 25));
    rig.selectFolder("Many");
    CDataBrowser* table = rig.panel->getTableBrowser();
    // 11 visible rows at 18 pixels (one less at the smallest scale): 13 x 18 high.
    table->setViewSize(CRect(table->getViewSize().left, table->getViewSize().top, table->getViewSize().right,
                             table->getViewSize().top + 13 * 18 + 4));
    rig.table().reload(nullptr, false, false, false, false);
    ASSERT_EQ(rig.table().dbGetNumRows(table), 11);
    ASSERT_EQ(rig.table().dbGetNumColumns(table), 3);
    // Names narrower than the minimum: 96 + 10, the last column 10 more.
    EXPECT_EQ(rig.table().dbGetCurrentColumnWidth(0, table), 106);
    EXPECT_EQ(rig.table().dbGetCurrentColumnWidth(1, table), 106);
    EXPECT_EQ(rig.table().dbGetCurrentColumnWidth(2, table), 116);
    // Down on the last row of a column goes on at the top of the next; right into the short last
    // column lands on its last row.
    BrowserPanelRig::click(table, 10, 0);
    EXPECT_EQ(rig.workingName(), "P11");
    rig.key(table, VKEY_DOWN);
    EXPECT_EQ(rig.workingName(), "P12");
    rig.key(table, VKEY_RIGHT);
    EXPECT_EQ(rig.workingName(), "P23");
    rig.key(table, VKEY_RIGHT);
    EXPECT_EQ(rig.workingName(), "P23") << "no column further right";
    rig.key(table, VKEY_LEFT);
    EXPECT_EQ(rig.workingName(), "P12");
}

// Every list draws no frame of its own over the panel's wells, scrolls while a drag is held near or
// past an edge and keeps the keyboard's selection in view; the table alone draws lines between its
// columns and scrolls only sideways.
TEST(BrowserLists, ListsCarryTheirScrollAndLineStyles) {
    BrowserPanelRig rig(numbered("Few", 3));
    using B = CDataBrowser;
    const struct {
        const char* name;
        CDataBrowser* list;
        int32_t style;
    } lists[] = {
        {"left", rig.panel->getLeftBrowser(), B::kHorizontalScrollbar | B::kVerticalScrollbar | B::kDontDrawFrame | B::kAutoDragScrolling | B::kFollowFocusView},
        {"table", rig.panel->getTableBrowser(), B::kHorizontalScrollbar | B::kDontDrawFrame | B::kAutoDragScrolling | B::kFollowFocusView | B::kDrawColumnLines},
        {"history", rig.panel->getHistoryBrowser(), B::kVerticalScrollbar | B::kDontDrawFrame | B::kAutoDragScrolling | B::kFollowFocusView},
        {"global search", rig.panel->getGlobalSearchBrowser(), B::kVerticalScrollbar | B::kDontDrawFrame | B::kAutoDragScrolling | B::kFollowFocusView},
    };
    const int32_t values[] = {47, 301, 46, 46};
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(lists[i].name);
        ASSERT_NE(lists[i].list, nullptr);
        EXPECT_EQ(lists[i].list->getStyle(), lists[i].style);
        EXPECT_EQ(lists[i].list->getStyle(), values[i]);
        EXPECT_EQ(lists[i].list->getContentArea().left, lists[i].list->getViewSize().left) << "no frame inset";
        EXPECT_EQ(lists[i].list->hasVerticalScrollbar(), (lists[i].style & B::kVerticalScrollbar) != 0);
    }
}

// The real preset table, seven columns of six names, wider than the panel shows: a drag from a name
// past the table's right edge scrolls it (and loads only the name pressed), and a key that moves to
// the next name of a column scrolled out of view brings that column back.
TEST(BrowserLists, ThePresetTableScrollsWithADragAndFollowsTheKeys) {
    BrowserPanelRig rig(numbered("Many", 40));
    rig.selectFolder("Many");
    CDataBrowser* table = rig.panel->getTableBrowser();
    table->setViewSize(CRect(table->getViewSize().left, table->getViewSize().top, table->getViewSize().right,
                             table->getViewSize().top + 8 * 18 + 4));
    rig.table().reload(nullptr, false, false, false, false);
    ASSERT_EQ(rig.table().dbGetNumRows(table), 6);
    ASSERT_EQ(rig.table().dbGetNumColumns(table), 7);
    ASSERT_GT(table->getContentSize().x, table->getContentArea().getWidth()) << "the fixture must scroll";

    // Points of the table's parent in frame coordinates.
    const CPoint origin(table->getFrameRect().left - table->getViewSize().left, table->getFrameRect().top - table->getViewSize().top);
    auto inFrame = [&](CCoord x, CCoord y) { return CPoint(origin.x + x, origin.y + y); };
    const CRect area = table->getContentArea();
    CPoint press = inFrame(area.left + 20, area.top + 9);
    rig.frame->onMouseDown(press, CButtonState(kLButton));
    EXPECT_EQ(rig.workingName(), "P01");
    CPoint past = inFrame(area.right + 40, area.top + 9);
    rig.frame->onMouseMoved(past, CButtonState(kLButton));
    const CCoord first = table->getScrollOffset().x;
    EXPECT_GT(first, 0) << "the drag past the right edge scrolls";
    rig.frame->idle();
    EXPECT_GT(table->getScrollOffset().x, first) << "held there, it goes on";
    rig.frame->onMouseUp(past, CButtonState(kLButton));
    const CCoord released = table->getScrollOffset().x;
    rig.frame->idle();
    EXPECT_EQ(table->getScrollOffset().x, released);
    EXPECT_EQ(rig.workingName(), "P01") << "dragging loads nothing more";

    // The first column is out of view now; Down loads the next name in it and shows it again.
    ASSERT_GT(table->getVisibleContentRect().left, table->getCellBounds(1, 0).left);
    rig.key(table, VKEY_DOWN);
    EXPECT_EQ(rig.workingName(), "P02");
    const CRect cell = table->getCellBounds(1, 0);
    const CRect visible = table->getVisibleContentRect();
    EXPECT_TRUE(visible.left <= cell.left && cell.right <= visible.right) << visible.left << " " << cell.left;
}

TEST(BrowserLists, ShiftAndControlClicksSelectWithoutLoading) {
    BrowserPanelRig rig(numbered("Set", 10));
    rig.selectFolder("Set");
    CDataBrowser* table = rig.panel->getTableBrowser();
    auto selected = [&] {
        std::string marks;
        for (const TableItem& r : rig.rows()) marks += r.isSelected ? 'x' : '.';
        return marks;
    };
    BrowserPanelRig::click(table, 5);
    EXPECT_EQ(rig.workingName(), "P06");
    BrowserPanelRig::click(table, 8, 0, kLButton | kShift);
    EXPECT_EQ(selected(), ".....xxxx.");
    BrowserPanelRig::click(table, 2, 0, kLButton | kShift);
    EXPECT_EQ(selected(), "..xxxx....");
    BrowserPanelRig::click(table, 9, 0, kLButton | kControl);
    EXPECT_EQ(selected(), "..xxxx...x");
    EXPECT_EQ(rig.table().countSelected(), 5);
    EXPECT_EQ(rig.workingName(), "P06") << "selection loads nothing";
    // While the loaded preset is modified, neither click changes the selection.
    OnPresetParameterChangedEvent changed(-1, 0.f);
    rig.w.bus.publish(&changed);
    BrowserPanelRig::click(table, 0, 0, kLButton | kControl);
    BrowserPanelRig::click(table, 1, 0, kLButton | kShift);
    EXPECT_EQ(selected(), "..xxxx...x");
}

TEST(BrowserLists, TreeTogglesAndRemembersTheFactoryRoot) {
    BrowserPanelRig rig({"Pads/Soft/Air.zvp2", "Pads/Soft/Deep/Low.zvp2", "Keys/Ep.zvp2"}, 1, {"Leads/Bright.zvp2"});
    CDataBrowser* left = rig.panel->getLeftBrowser();
    auto rowOf = [&](const std::string& name) {
        const auto& rows = rig.tree().getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return int32_t(i);
        return -1;
    };
    // A single click on a label selects; a double click opens; a click at the icon opens too.
    BrowserPanelRig::click(left, rowOf("Pads"));
    EXPECT_EQ(rowOf("Soft"), -1);
    EXPECT_EQ(rig.model->selectedFolder.name, "Pads");
    BrowserPanelRig::click(left, rowOf("Pads"), 0, kLButton | kDoubleClick);
    ASSERT_GE(rowOf("Soft"), 0);
    EXPECT_EQ(rig.tree().getRows()[size_t(rowOf("Soft"))].depth, 2);
    BrowserPanelRig::click(left, rowOf("Soft"), 0, kLButton, 1);
    EXPECT_GE(rowOf("Deep"), 0);
    // The factory root: closing it is remembered in the configuration and outlives rebuilds.
    BrowserPanelRig::click(left, 0, 0, kLButton, 1);
    EXPECT_EQ(rig.w.config.expandFactory, 0);
    EXPECT_EQ(rowOf("Leads"), -1);
    rig.tree().rebuild(left, true, false, false);
    EXPECT_EQ(rowOf("Leads"), -1) << "stays closed even when the roots are opened";
    BrowserPanelRig::click(left, 0, 0, kLButton, 1);
    EXPECT_EQ(rig.w.config.expandFactory, 1);
    EXPECT_GE(rowOf("Leads"), 0);
    // Keys: down selects the next row, Return opens it.
    rig.key(left, VKEY_DOWN);
    EXPECT_EQ(rig.model->selectedFolder.name, "Leads");
}

TEST(BrowserLists, RightClickPlacesTheFolderMenuAndNamesTheFolder) {
    BrowserPanelRig rig({"Pads/Air.zvp2"});
    rig.selectFolder("Pads");
    bool popped = false;
    COptionMenu::setPopupHandler([&](COptionMenu*, COptionMenu*&, int32_t&) {
        popped = true;
        return false;
    });
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0, 0, kRButton);
    COptionMenu::setPopupHandler(nullptr);
    EXPECT_TRUE(popped);
    EXPECT_EQ(rig.model->selectedFolderPath, (rig.w.workspace / "Pads").string());
    // The menu opens at the pointer: its corner and the click are the same point of the frame, though
    // the table and the menu lie in different views.
    const auto inFrame = [](const CView* view, CPoint p) {
        for (const CView* v = view->getParentView(); v; v = v->getParentView()) p.offset(v->getViewSize().left, v->getViewSize().top);
        return p;
    };
    COptionMenu* menuView = rig.panel->getFolderContextMenu();
    const CRect menu = menuView->getViewSize();
    CDataBrowser* table = rig.panel->getTableBrowser();
    const CRect cell = table->getCellBounds(0, 0);
    const CRect area = table->getContentArea();
    const CPoint scroll = table->getScrollOffset();
    const CPoint clicked = inFrame(table, CPoint(area.left + cell.getCenter().x - scroll.x, area.top + cell.getCenter().y - scroll.y));
    const CPoint corner = inFrame(menuView, CPoint(menu.left, menu.top));
    EXPECT_EQ(corner.x, clicked.x);
    EXPECT_EQ(corner.y, clicked.y);
    EXPECT_EQ(rig.workingName(), "init") << "a right click loads nothing";
}

TEST(BrowserLists, TagListsOpenToAKeyAndFilterTheTable) {
    BrowserPanelRig rig({"Keys/Soft/Warm/A.zvp2", "Keys/Soft/B.zvp2", "Pads/C.zvp2"});
    rig.panel->showCategory(2, true, false);
    CMetaDataBrowserDelegate& tags = *rig.panel->getTagsDelegate();
    CDataBrowser* left = rig.panel->getLeftBrowser();
    tags.selectRowByKey(left, "Lead:Keys/Soft/Warm");
    std::vector<std::string> keys;
    for (const MetadataSelection& row : tags.getRows()) keys.push_back(row.key() + "@" + std::to_string(row.level));
    EXPECT_EQ(keys, (std::vector<std::string>{"Lead:@0", "Lead:Keys@1", "Lead:Keys/Soft@2", "Lead:Keys/Soft/Warm@3", "Lead:Pads@1"}));
    ASSERT_GE(tags.getSelectedRow(), 0);
    EXPECT_EQ(tags.getRows()[size_t(tags.getSelectedRow())].key(), "Lead:Keys/Soft/Warm");
    EXPECT_EQ(rig.model->metadataSelection[1].key(), "Lead:Keys/Soft/Warm");
    // A click on the folder row lists the tagged presets in it and below; on the value, all of them.
    BrowserPanelRig::click(left, 1);
    EXPECT_EQ(rig.rows().size(), 2u);
    BrowserPanelRig::click(left, 0, 0, kLButton, 40);
    EXPECT_EQ(rig.rows().size(), 3u);
    // A key that matches nothing keeps the selection.
    tags.selectRowByKey(left, "Lead:Nowhere");
    EXPECT_EQ(tags.getSelectedRow(), 0);
}

}  // namespace
}  // namespace zelvo::test

namespace zelvo::test {
namespace {

TEST(BrowserLists, ALoadedPresetOpensTheTreeDownToItsFolder) {
    BrowserPanelRig rig({"Pads/Warm/Soft/Deep One.zvp2", "Keys/Ep.zvp2"});
    rig.panel->showGlobalSearch(true);
    rig.panel->setGlobalSearchText("Deep One");
    rig.idle();
    rig.panel->getGlobalSearchBrowser()->recalculateLayout(true);
    BrowserPanelRig::click(rig.panel->getGlobalSearchBrowser(), 0);
    ASSERT_EQ(rig.workingName(), "Deep One");
    EXPECT_EQ(rig.tree().getSelectedKey(), ":w:Pads/Warm/Soft");
    std::vector<std::string> open;
    for (const BrowserFolder& f : rig.tree().getRows())
        if (f.isExpanded) open.push_back(f.toWorkspacePath().getKey());
    EXPECT_EQ(open, (std::vector<std::string>{":f:", ":w:", ":w:Pads", ":w:Pads/Warm", ":w:Pads/Warm/Soft"}));
    ASSERT_GE(rig.tree().getSelectedRow(), 0);
    EXPECT_EQ(rig.model->selectedFolder.relativePath, "Pads/Warm/Soft");
    EXPECT_EQ(rig.rows().size(), 1u) << "the table lists the folder";
}

TEST(BrowserLists, InitSoundWritesAnInitFileOrAppliesTheValuesWithUndo) {
    BrowserPanelRig rig({"Pads/Air.zvp2", "Pads/Glass.zvp2"});
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    ASSERT_EQ(rig.workingName(), "Air");
    const float airValue = rig.w.bank->getWorkingPreset(-1)->getParameters()[0];
    // The init values applied to the working preset: one undo entry brings the sound back.
    rig.w.config.applyInitToCurrent = 1;
    OnInitPresetEvent init;
    rig.w.bus.publish(&init);
    EXPECT_EQ(rig.workingName(), "init");
    EXPECT_EQ(rig.w.bank->getWorkingPreset(-1)->getParameters()[0], rig.w.bank->getSavedDefaultValues()[0]);
    rig.effect->undo();
    EXPECT_EQ(rig.w.bank->getWorkingPreset(-1)->getParameters()[0], airValue);
    rig.effect->redo();
    EXPECT_EQ(rig.w.bank->getWorkingPreset(-1)->getParameters()[0], rig.w.bank->getSavedDefaultValues()[0]);

    // Without applying: a new "init" file in the selected folder, counted once the chained workers ran.
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 1);
    rig.w.config.applyInitToCurrent = 0;
    rig.w.config.save();
    rig.w.bus.publish(&init);
    rig.idle();
    EXPECT_TRUE(std::filesystem::exists(rig.w.workspace / "Pads" / "init.zvp2"));
    std::string label;
    for (const BrowserFolder& f : rig.tree().getRows())
        if (f.name == "Pads") label = f.label;
    EXPECT_EQ(label, "Pads (3)") << "the tree was rebuilt after the recount";
}

}  // namespace
}  // namespace zelvo::test
