// The browser panel's buttons and information area: which buttons a selection, the modified flag and
// a folder allow, and how the loaded preset's details are shown.
#include <gtest/gtest.h>

#include "../library/BrowserOperationsRig.h"
#include "../library/GatedStorage.h"
#include "BrowserPanelRig.h"
#include "core/PresetRecord.h"
#include "library/BrowserActions.h"
#include "library/BrowserOperations.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Preset.h"
#include "support/GuiTestUtil.h"

using zelvo::test::BrowserPanelRig;

namespace {

bool enabled(BrowserPanelRig& rig, int32_t tag) { return rig.panel->getKickButton(tag)->getMouseEnabled(); }

TEST(BrowserPanelButtons, SelectionAndModifiedFlagDecideThePresetButtons) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Leads/Saw.zvp2"}, 1, {"Bass/Sub.zvp2"});
    using P = PresetManager;
    const struct {
        const char* folder;
        int32_t selected;
        bool modified;
        std::vector<int32_t> on;  // of create, save, rename, copy, paste, delete
    } cases[] = {
        {"Leads", 0, false, {P::kCreatePresetTag}},
        {"Leads", 1, false, {P::kCreatePresetTag, P::kRenamePresetTag, P::kCopyPresetsTag, P::kDeletePresetsTag}},
        {"Leads", 1, true, {P::kCreatePresetTag, P::kSavePresetTag}},
        {"Leads", 2, false, {P::kCreatePresetTag, P::kCopyPresetsTag, P::kDeletePresetsTag}},
        {"Bass", 1, false, {P::kCopyPresetsTag}},
        {"Bass", 1, true, {P::kCopyPresetsTag, P::kSavePresetTag}},
    };
    for (const auto& c : cases) {
        rig.selectFolder(c.folder);
        rig.model->presetModified = c.modified;
        PresetListSelectionChangeEvent selection(c.selected);
        rig.w.bus.publish(&selection);
        for (int32_t tag : {P::kCreatePresetTag, P::kSavePresetTag, P::kRenamePresetTag, P::kCopyPresetsTag,
                            P::kPastePresetsTag, P::kDeletePresetsTag}) {
            const bool expected = std::find(c.on.begin(), c.on.end(), tag) != c.on.end();
            EXPECT_EQ(enabled(rig, tag), expected) << c.folder << " " << c.selected << " " << c.modified << " tag " << tag;
        }
    }
    PresetListSelectionChangeEvent three(3);
    rig.w.bus.publish(&three);
    EXPECT_EQ(rig.panel->getNameButton()->getText(), "Selected 3 presets.");
}

// A load clears the modified flag before the buttons hear of the one selected row: undoing a load over a
// modified preset leaves the buttons of one unmodified row.
TEST(BrowserPanelButtons, AnUndoneLoadOverAModifiedPresetGivesTheButtonsOfOneCleanRow) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Leads/Saw.zvp2"});
    using P = PresetManager;
    rig.selectFolder("Leads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 1);
    ASSERT_EQ(rig.effect->undoCount(), 1u);
    rig.model->presetModified = true;
    rig.effect->undo();
    ASSERT_EQ(rig.workingName(), "Lead");
    EXPECT_FALSE(rig.model->presetModified);
    for (int32_t tag : {P::kCreatePresetTag, P::kRenamePresetTag, P::kCopyPresetsTag, P::kDeletePresetsTag})
        EXPECT_TRUE(enabled(rig, tag)) << tag;
    EXPECT_FALSE(enabled(rig, P::kSavePresetTag));
}

TEST(BrowserPanelButtons, FolderMaskGovernsTheFolderButtons) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"}, 1, {"Bass/Sub.zvp2"});
    using P = PresetManager;
    rig.selectFolder("Bass");  // factory: copy and export only
    for (int32_t tag = P::kCreateFolderTag; tag <= P::kImportTag; ++tag)
        EXPECT_EQ(enabled(rig, tag), tag == P::kCopyFolderTag || tag == P::kExportTag) << tag;
    EXPECT_TRUE(rig.panel->getOptionMenu(P::kExportMenuTag)->getMouseEnabled());
    EXPECT_FLOAT_EQ(rig.panel->getKickButton(P::kCreateFolderTag)->getAlphaValue(), 0.5f);
    // A copied factory folder may be pasted into a user folder only.
    rig.panel->copySelectedFolder();
    EXPECT_FALSE(enabled(rig, P::kPasteFolderTag));
    rig.selectFolder("Leads");
    EXPECT_TRUE(enabled(rig, P::kPasteFolderTag));
    EXPECT_TRUE(enabled(rig, P::kRenameFolderTag));
}

TEST(BrowserPanelButtons, InformationAreaCutsLongNamesAndRepeatsNoTag) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    const struct {
        std::string author, vendor, line;
    } cases[] = {
        {std::string(20, 'a'), std::string(20, 'v'), std::string(14, 'a') + ".. / " + std::string(14, 'v') + ".."},
        {std::string(30, 'a'), std::string(10, 'v'), std::string(14, 'a') + ".. / " + std::string(10, 'v') + ".."},
        {std::string(10, 'a'), std::string(30, 'v'), std::string(10, 'a') + " / " + std::string(14, 'v') + ".."},
        {std::string(20, 'a'), std::string(15, 'v'), std::string(20, 'a') + " / " + std::string(15, 'v')},
        {"", "Studio", "Studio"},
    };
    Preset preset;
    preset.setTags({"Pad", "pad", "", "Warm"});
    for (const auto& c : cases) {
        preset.setAuthor(c.author);
        preset.setVendor(c.vendor);
        rig.panel->showPresetInfo(&preset);
        EXPECT_EQ(rig.panel->getInfoLabel(0)->getText(), c.line) << c.author.size() << "+" << c.vendor.size();
    }
    EXPECT_EQ(rig.panel->getInfoLabel(2)->getText(), "Pad / Warm");
    rig.panel->showPresetInfo(static_cast<Preset*>(nullptr));
    EXPECT_EQ(rig.panel->getInfoLabel(0)->getText(), "");
    EXPECT_EQ(rig.panel->getNameButton()->getText(), "");
}

}  // namespace

namespace {

// The instance side with a database that a rescan can be caught in.
struct GatedCore : zelvo::test::PanelCore {
    zelvo::test::GatedStorage* gated = nullptr;
    MetadataStorage* getMetadataStorage() { return gated; }
};

TEST(BrowserPanelTeardown, ClosingTheEditorDuringARescanEndsIt) {
    static const bool ready = LibraryImages::registerWithToolkit();
    ASSERT_TRUE(ready);
    zelvo::test::BrowserWorkspaceFixture w;
    w.writePreset("Leads/Lead.zvp2", "Jane");
    w.index();
    zelvo::test::GatedStorage gated;
    gated.setWorkspace(w.bank.get(), w.workspace.string(), w.factory.string());
    w.writePreset("Leads/New.zvp2", "Jane");
    PresetManagerModel model(&w.bus, w.bank.get(), &w.config, &w.storage, &w.chunk);
    GatedCore core;
    core.w = &w;
    core.model = &model;
    core.gated = &gated;
    zelvo::test::PanelEditor editor;
    // Stands in for the message box, which takes the progress box's animation objects.
    zelvo::test::DialogRecorder dialogs;
    w.bus.subscribe(ShowMessageDialogEvent::kId, &dialogs);
    auto* effect = new EffectBaseImpl<GatedCore, zelvo::test::PanelEditor>(&core, &editor);
    auto* frame = new CFrame(CRect(0, 0, 900, 484));
    auto* panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, CRect(0, 0, 900, 484), frame, nullptr));
    frame->addView(panel);

    panel->rescanWorkspace();
    gated.waitUntilHalfWay();
    // The editor closes: the panel goes with its frame. A teardown that waited for the worker while
    // the worker waited for it would hang here.
    frame->forget();
    EXPECT_TRUE(gated.isAbortRequested());
    EXPECT_FALSE(gated.isOpen());
    std::vector<PresetListItem> found;
    w.storage.searchPresets(found, "New");
    EXPECT_TRUE(found.empty());  // rolled back
    delete effect;
    w.bus.unsubscribeAll(&dialogs);
}

}  // namespace

namespace {

// After a folder is deleted nothing is selected: no folder button acts on the deleted path, its presets
// leave the index with it, and NEW cannot bring the folder back.
TEST(BrowserPanelFolders, DeletingAFolderLeavesNoButtonOnIt) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Leads/Deep/Sub.zvp2", "Pads/Warm.zvp2"});
    using P = PresetManager;
    const int32_t lead = rig.w.idOf("Lead"), sub = rig.w.idOf("Sub");
    ASSERT_GE(lead, 0);
    ASSERT_GE(sub, 0);
    rig.selectFolder("Leads");
    ASSERT_TRUE(enabled(rig, P::kDeleteFolderTag));
    rig.panel->deleteFolder();
    MessageDialogCloseResultEvent yes(DialogResults::Yes, GUIAction::kDeleteFolderDialog);
    rig.w.bus.publish(&yes);
    rig.idle();
    ASSERT_FALSE(std::filesystem::exists(rig.w.workspace / "Leads"));

    EXPECT_EQ(rig.model->selectedFolder.id, -1);
    EXPECT_TRUE(rig.model->selectedFolder.relativePath.empty());
    for (int32_t tag : {P::kCreateFolderTag, P::kRenameFolderTag, P::kCopyFolderTag, P::kPasteFolderTag, P::kDeleteFolderTag})
        EXPECT_FALSE(enabled(rig, tag)) << tag;
    for (const BrowserFolder& f : rig.tree().getRows()) EXPECT_NE(f.name, "Leads");

    // NEW, had it stayed enabled, must not recreate the deleted folder.
    rig.panel->createFolder();
    TextMessageDialogCloseResultEvent named(0, GUIAction::kCreateFolderDialog, "New Folder", "Again");
    rig.w.bus.publish(&named);
    EXPECT_FALSE(std::filesystem::exists(rig.w.workspace / "Leads"));

    // The presets of the folder and of its sub-folder are gone from the index too.
    PresetRecord record;
    for (int32_t id : {lead, sub}) {
        ASSERT_FALSE(rig.w.storage.getPresetById(id, record).isError());
        EXPECT_LT(record.id, 0) << id;
    }
    EXPECT_GE(rig.w.idOf("Warm"), 0);
}

// A folder made or renamed is the selection at once: the folder buttons are its own, without a
// click on its row (made under the user root, RENAME and DELETE would otherwise stay off).
TEST(BrowserPanelFolders, AMadeOrRenamedFolderHasItsOwnButtonsAtOnce) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    using P = PresetManager;
    rig.selectFolder(CFolderDataBrowserDelegate::kUserRootName);
    ASSERT_FALSE(enabled(rig, P::kRenameFolderTag));
    ASSERT_FALSE(enabled(rig, P::kDeleteFolderTag));
    const struct {
        int32_t dialog;
        const char *initial, *entered, *selected;
    } steps[] = {
        {GUIAction::kCreateFolderDialog, "New Folder", "Plucks", "Plucks"},
        {GUIAction::kRenameFolderDialog, "Plucks", "Keys", "Keys"},
    };
    for (const auto& step : steps) {
        if (step.dialog == GUIAction::kCreateFolderDialog) rig.panel->createFolder();
        else rig.panel->renameFolder();
        TextMessageDialogCloseResultEvent named(0, step.dialog, step.initial, step.entered);
        rig.w.bus.publish(&named);
        ASSERT_EQ(rig.model->selectedFolder.relativePath, step.selected);
        for (int32_t tag : {P::kCreateFolderTag, P::kRenameFolderTag, P::kCopyFolderTag, P::kDeleteFolderTag})
            EXPECT_TRUE(enabled(rig, tag)) << step.entered << " " << tag;
    }
}

// A pasted folder shows its sub-folders in the tree at once, without a rescan.
TEST(BrowserPanelFolders, APastedFolderOpensWithoutARescan) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Leads/Deep/Sub.zvp2", "Pads/Warm.zvp2"});
    rig.selectFolder("Leads");
    rig.panel->copySelectedFolder();
    rig.selectFolder("Pads");
    rig.panel->pasteFolder();
    rig.idle();
    ASSERT_TRUE(std::filesystem::exists(rig.w.workspace / "Pads/Leads/Deep/Sub.zvp2"));
    // The user opens the target, then the pasted folder: each shows its sub-folder.
    rig.tree().addExpandedKey(":w:Pads");
    rig.tree().addExpandedKey(":w:Pads/Leads");
    rig.panel->rebuildFolderTree();
    std::vector<std::string> shown;
    for (const BrowserFolder& f : rig.tree().getRows()) {
        shown.push_back(f.relativePath);
        if (f.relativePath == "Pads" || f.relativePath == "Pads/Leads") { EXPECT_TRUE(f.isExpandable) << f.relativePath; }
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Pads/Leads/Deep"), shown.end());
}

}  // namespace

namespace {

// The information area (name, author and vendor, bank, tags, notes) is set in the panel's font, which
// grows with the GUI scale like every other text of the browser.
TEST(BrowserPanelLayout, InformationAreaUsesThePanelFont) {
    for (auto [guiScale, points] : {std::pair{1, 12.0}, std::pair{2, 18.0}, std::pair{3, 24.0}}) {
        BrowserPanelRig rig({"Leads/Lead.zvp2"}, guiScale);
        std::vector<CTextLabel*> texts = {rig.panel->getNameButton(), rig.panel->getNotesLabel()};
        for (int32_t line = 0; line < 3; ++line) texts.push_back(rig.panel->getInfoLabel(line));
        for (CTextLabel* t : texts) {
            ASSERT_NE(t, nullptr);
            ASSERT_NE(t->getFont(), nullptr);
            EXPECT_EQ(t->getFont()->getSize(), points) << "scale setting " << guiScale;
        }
    }
}

// The export-format and default-preset menus are commands: choosing an entry leaves their look alone
// (no entry text painted over the panel).
TEST(BrowserPanelLayout, CommandMenusPaintNoEntryText) {
    for (int32_t guiScale : {1, 3}) {
        BrowserPanelRig rig({"Leads/Lead.zvp2"}, guiScale);
        rig.frame->setBackgroundColor(CColor{0, 0, 0, 255});
        for (int32_t tag : {PresetManager::kExportMenuTag, PresetManager::kDefaultPresetMenuTag}) {
            COptionMenu* menu = rig.panel->getOptionMenu(tag);
            ASSERT_NE(menu, nullptr);
            menu->setVisible(true);
            menu->setMouseEnabled(true);
        }
        auto area = [&](int32_t tag) { return rig.panel->getOptionMenu(tag)->getViewSize(); };
        auto snapshot = [&](int32_t tag) {
            CBitmap* shot = rig.frame->renderToBitmap();
            std::vector<uint32_t> px;
            const CRect r = area(tag);
            for (int y = int(r.top); y < int(r.bottom); ++y)
                for (int x = int(r.left); x < int(r.right); ++x) {
                    const CColor c = shot->getPixel(x, y);
                    px.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
                }
            shot->forget();
            return px;
        };
        for (int32_t tag : {PresetManager::kExportMenuTag, PresetManager::kDefaultPresetMenuTag}) {
            COptionMenu* menu = rig.panel->getOptionMenu(tag);
            menu->setText("");
            menu->invalid();
            const auto before = snapshot(tag);
            menu->setCurrent(menu->getNbEntries() - 1);
            menu->invalid();
            EXPECT_EQ(snapshot(tag), before) << "tag " << tag << " at scale setting " << guiScale;
        }
    }
}

}  // namespace

namespace {

// The global-search heading is the part of the button sheet at (1544, 67), 182 x 22 units: a plain
// well at every scale, with nothing of the buttons beside it in the sheet and no word that the search
// field (which lies over it) would hide.
TEST(BrowserPanelLayout, SearchHeadingIsAPlainWell) {
    for (int32_t guiScale : {1, 2, 3}) {
        BrowserPanelRig rig({}, guiScale);
        CBitmap* sheet = rig.editor.getBitmap(905);
        ASSERT_NE(sheet, nullptr);
        const double s = BitmapIds::scaleFactor(guiScale);
        const int left = int(1544 * s), top = int(67 * s);
        const CColor fill = sheet->getPixel(left + int(91 * s), top + int(11 * s));
        for (int y = top + int(4 * s); y <= top + int(18 * s); y += 2)
            for (int x = left + int(6 * s); x <= left + int(176 * s); ++x) {
                const CColor c = sheet->getPixel(x, y);
                ASSERT_TRUE(guitest::near(c, fill, 0) && c.alpha == fill.alpha)
                    << "scale setting " << guiScale << " at " << x - left << "," << y - top;
            }
        // Its edge is there: the rows just outside the well differ from its fill.
        EXPECT_FALSE(guitest::near(sheet->getPixel(left + int(91 * s), top), fill, 0) && sheet->getPixel(left + int(91 * s), top).alpha == fill.alpha);
    }
}

}  // namespace

namespace {

// The loaded preset's name sits on a flat button of the panel's colours, lighter while pressed.
TEST(BrowserPanelLayout, NameButtonIsFlat) {
    for (int32_t guiScale : {1, 2, 3}) {
        BrowserPanelRig rig({"Leads/Lead.zvp2"}, guiScale);
        CTextButton* name = rig.panel->getNameButton();
        const CRect r = name->getViewSize();
        const int x = int(r.left + 4), y = int((r.top + r.bottom) / 2);
        EXPECT_TRUE(guitest::near(guitest::pixelAt(rig.frame, x, y), CColor{27, 33, 43, 255}, 0)) << "scale setting " << guiScale;
        name->setValue(name->getMax());
        name->invalid();
        EXPECT_TRUE(guitest::near(guitest::pixelAt(rig.frame, x, y), CColor{64, 74, 85, 255}, 0)) << "scale setting " << guiScale;
    }
}

}  // namespace

namespace {

// The global-search pane and the history list open beside the table and end inside the panel at every
// scale; the table gives them exactly the room they take.
TEST(BrowserPanelLayout, PanesBesideTheTableStayInsideThePanel) {
    for (int32_t guiScale : {1, 2, 3}) {
        BrowserPanelRig rig({"Leads/Lead.zvp2"}, guiScale);
        CViewContainer* split = rig.panel->getSplitView();
        ASSERT_NE(split, nullptr);
        const CCoord tableAlone = rig.panel->getTableBrowser()->getWidth();
        EXPECT_LE(split->getViewSize().right, rig.panel->getWidth()) << "scale setting " << guiScale;
        for (bool history : {false, true}) {
            if (history) rig.panel->showHistory(true, true);
            else rig.panel->showGlobalSearch(true);
            CView* pane = history ? static_cast<CView*>(rig.panel->getHistoryBrowser()) : rig.panel->getGlobalSearchBrowser()->getParentView();
            ASSERT_NE(pane, nullptr);
            ASSERT_TRUE(split->isChild(pane)) << history;
            const CRect p = pane->getViewSize();
            EXPECT_LE(split->getViewSize().left + p.right, rig.panel->getWidth()) << "history " << history << " scale setting " << guiScale;
            EXPECT_EQ(p.right, split->getWidth()) << "the pane ends with the split view";
            EXPECT_GE(p.left, rig.panel->getTableBrowser()->getViewSize().right) << "the pane covers the table";
            if (history) rig.panel->showHistory(false, true);
            else rig.panel->showGlobalSearch(false);
            EXPECT_EQ(rig.panel->getTableBrowser()->getWidth(), tableAlone);
        }
    }
}

}  // namespace
