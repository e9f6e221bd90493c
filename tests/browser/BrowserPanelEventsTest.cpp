// The browser panel's answers to the editor and the instance: locating the loaded preset from the name
// button, the editor activated, a configuration change, folders with pending AI work and the answers to
// the AI button's questions. Each is checked on what the user sees (lists, buttons, fields) or on what
// reaches the workspace database.
#include <gtest/gtest.h>

#include <functional>

#include "BrowserPanelRig.h"
#include "core/AIEvents.h"
#include "library/BrowserOperations.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "storage/AiTaskRow.h"

namespace zelvo::test {
namespace {

const std::vector<std::string> kLibrary = {"Pads/Air.zvp2", "Pads/Glass.zvp2", "Pads/Warm.zvp2", "Bass/Deep.zvp2", "Bass/Sub.zvp2"};

// A press and release of the name button through the frame.
void pressNameButton(BrowserPanelRig& rig) {
    CPoint at = rig.panel->getNameButton()->getViewSize().getCenter();
    rig.frame->onMouseDown(at, CButtonState(kLButton));
    rig.frame->onMouseUp(at, CButtonState(kLButton));
}

// Indexes a new folder "Keys" without telling the panel; the result tells whether the tree shows it.
std::function<bool()> addKeysFolderBehindThePanel(BrowserPanelRig& rig) {
    rig.w.writePreset("Keys/Rhodes.zvp2", "Cy");
    rig.w.index();
    return [&rig] {
        for (const BrowserFolder& f : rig.tree().getRows())
            if (f.name == "Keys") return true;
        return false;
    };
}

// Enough presets in one folder for the table to scroll sideways.
std::vector<std::string> manyPresets() {
    std::vector<std::string> out = {"Bass/Deep.zvp2"};
    for (int i = 0; i < 200; ++i) out.push_back("Pads/Pad " + std::to_string(100 + i) + ".zvp2");
    return out;
}

TEST(BrowserPanelLocate, NameButtonScrollsToTheLoadedPresetAndHighlightsItForSixTicks) {
    BrowserPanelRig rig(manyPresets());
    rig.selectFolder("Pads");
    CDataBrowser* table = rig.panel->getTableBrowser();
    table->recalculateLayout(true);
    ASSERT_TRUE(table->hasHorizontalScrollbar()) << "the fixture must scroll";
    BrowserPanelRig::click(table, 0);
    SwitchPresetEvent last(SwitchPresetEvent::kByIndex, 127, false, true, true);
    rig.w.bus.publish(&last);
    ASSERT_EQ(rig.workingName(), "Pad 227");
    const int32_t rowsPerColumn = rig.table().dbGetNumRows(table);
    const CRect loaded = table->getCellBounds(127 % rowsPerColumn, 127 / rowsPerColumn);
    table->setScrollOffset(CPoint(0, 0));
    ASSERT_FALSE(table->getVisibleContentRect().rectOverlap(loaded)) << "scrolled away from it";

    pressNameButton(rig);
    EXPECT_GT(table->getScrollOffset().x, 0);
    const CRect visible = table->getVisibleContentRect();
    EXPECT_GE(loaded.left, visible.left);
    EXPECT_LE(loaded.right, visible.right);
    EXPECT_TRUE(rig.panel->isHighlightRunning());
    EXPECT_TRUE(rig.panel->getIdleQueue().wantsIdle()) << "idle runs the highlight with an empty queue";
    rig.idle(20);  // work queued by the load
    for (int tick = 0; tick < 6 && rig.panel->isHighlightRunning(); ++tick) rig.panel->onIdle();
    EXPECT_FALSE(rig.panel->isHighlightRunning());
    rig.panel->onIdle();
    EXPECT_FALSE(rig.panel->getIdleQueue().wantsIdle());
}

TEST(BrowserPanelLocate, ATableWithoutTheLoadedPresetHandsTheSearchToTheFolderTree) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 2);
    ASSERT_EQ(rig.workingName(), "Warm");
    struct Case {
        const char* name;
        std::function<void()> lookElsewhere;
    } cases[] = {
        {"another folder", [&] { rig.selectFolder("Bass"); }},
        {"the authors list", [&] { rig.panel->showCategory(1, true, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.lookElsewhere();
        ASSERT_EQ(std::count_if(rig.rows().begin(), rig.rows().end(), [](const TableItem& r) { return r.isLoaded && r.name == "Warm"; }), 0);
        pressNameButton(rig);
        EXPECT_EQ(rig.panel->getCategoryKind(), 0);
        EXPECT_EQ(rig.model->selectedFolder.relativePath, "Pads");
        const auto loaded = std::find_if(rig.rows().begin(), rig.rows().end(), [](const TableItem& r) { return r.isLoaded; });
        ASSERT_NE(loaded, rig.rows().end());
        EXPECT_EQ(loaded->name, "Warm");
        EXPECT_TRUE(rig.panel->isHighlightRunning());
    }
}

// The history pane lives in the model across editor sessions: a panel built with it on shows it
// beside a narrower table. Panels closed with a pane in the split view or out of it free each view once.
TEST(BrowserPanelSplit, AHistoryPaneLeftOpenIsRestoredWhenTheEditorOpensAgain) {
    BrowserPanelRig rig(kLibrary);
    PresetManager& closed = *rig.panel;
    ASSERT_FALSE(closed.getSplitView()->isChild(closed.getHistoryBrowser()));
    const CCoord full = closed.getTableBrowser()->getWidth();
    rig.model->showHistory = true;

    auto* frame = new CFrame(rig.frame->getViewSize());
    auto* reopened = static_cast<PresetManager*>(PresetManager::make(rig.effect, 34, -1, rig.frame->getViewSize(), frame, nullptr));
    frame->addView(reopened);
    CDataBrowser* history = reopened->getHistoryBrowser();
    EXPECT_TRUE(reopened->getSplitView()->isChild(history));
    EXPECT_EQ(reopened->getTableBrowser()->getWidth(), full - (history->getWidth() + 2));
    EXPECT_EQ(reopened->getOnOffButton(PresetManager::kHistoryTag)->getValue(), 1.f);
    EXPECT_TRUE(reopened->getKickButton(PresetManager::kClearHistoryTag)->isVisible());
    EXPECT_FALSE(reopened->getOnOffButton(PresetManager::kGlobalSearchPaneTag)->isVisible());
    // Closed with the history out and the search pane in the split view.
    reopened->showHistory(false, true);
    reopened->showGlobalSearch(true);
    EXPECT_EQ(reopened->getTableBrowser()->getWidth(), full - (reopened->getGlobalSearchPane()->getWidth() + 2));
    frame->forget();
}

TEST(BrowserPanelEvents, ActivationReloadsTheLeftListAndForeignAiFolders) {
    BrowserPanelRig rig(kLibrary);
    // A folder made outside the editor appears on activation, not before.
    auto hasKeys = addKeysFolderBehindThePanel(rig);
    ASSERT_FALSE(hasKeys());
    // An AI job of another instance marks its folder pending.
    const std::string pads = WorkspacePath("Pads", false).getKey();
    ASSERT_FALSE(rig.w.storage.addAiTask(AiTaskRow{"job-1", WorkspacePath("Pads", false).toToken(), "another-plug"}).isError());

    OnFrameActivateEvent inactive(false);
    rig.w.bus.publish(&inactive);
    EXPECT_FALSE(hasKeys());
    EXPECT_FALSE(rig.model->isFolderPending(pads));
    rig.panel->setVisible(false);
    OnFrameActivateEvent hidden(true);
    rig.w.bus.publish(&hidden);
    EXPECT_FALSE(hasKeys()) << "a hidden panel waits";

    rig.panel->setVisible(true);
    OnFrameActivateEvent active(true);
    rig.w.bus.publish(&active);
    EXPECT_TRUE(hasKeys());
    EXPECT_TRUE(rig.model->isFolderPending(pads));
}

TEST(BrowserPanelEvents, ConfigurationChangeForgetsSelectionsAndFollowsANewWorkspace) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    rig.panel->copySelectedPresets();
    rig.panel->setFilterText("ai");
    rig.panel->getFilterField()->setText("ai");
    ASSERT_FALSE(rig.model->browseList.empty());
    ASSERT_TRUE(rig.panel->getButtonState(PresetManager::kCopyPresetsTag));
    EventRecorder reloads;
    rig.w.bus.subscribe(EventIds::ReloadChunk, &reloads);
    // The browse list announced first is the emptied one, with every selection already forgotten
    // (the reload asked for afterwards finds the loaded preset's folder again).
    struct FirstBrowseList : IEventProcessor {
        PresetManagerModel* model = nullptr;
        bool seen = false;
        int32_t folderId = 0, presetId = 0, browseIndex = 0;
        size_t size = 99;
        std::string author = "?";
        void process(IEvent* e) override {
            if (seen) return;
            seen = true;
            size = static_cast<PresetsToBrowseListChangedEvent*>(e)->getParam()->size();
            folderId = model->selectedFolder.id;
            presetId = model->selectedPreset.id;
            browseIndex = model->browseIndex;
            author = model->metadataSelection[0].item.value;
        }
    } first;
    first.model = rig.model.get();
    rig.model->metadataSelection[0].item.value = "Ada";
    rig.w.bus.subscribe(EventIds::PresetsToBrowseListChanged, &first);

    ConfigChangedEvent other(1);
    rig.w.bus.publish(&other);
    rig.w.bus.unsubscribeAll(&first);
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(first.size, 0u);
    EXPECT_EQ(first.folderId, -1);
    EXPECT_EQ(first.presetId, -1);
    EXPECT_EQ(first.browseIndex, -1);
    EXPECT_EQ(first.author, "");
    EXPECT_TRUE(rig.panel->getOperations()->presetClipboard.empty());
    EXPECT_EQ(rig.panel->getFilterField()->getText(), "");
    EXPECT_EQ(rig.model->filterText, "");
    EXPECT_EQ(reloads.count(EventIds::ReloadChunk), 1);
    EXPECT_FALSE(rig.model->presetModified);

    // Bit 2: the workspace folder moved; the database follows it.
    const std::filesystem::path moved = rig.w.scope.root() / "moved";
    std::filesystem::create_directories(moved / "Leads");
    std::filesystem::copy_file(rig.w.workspace / "Pads/Air.zvp2", moved / "Leads/Lead.zvp2");
    rig.w.config.workspaceDir = moved.string();
    ConfigChangedEvent workspace(2);
    rig.w.bus.publish(&workspace);
    EXPECT_TRUE(rig.model->presetModified);
    EXPECT_EQ(std::filesystem::path(rig.w.storage.getWorkspaceFolder()), moved);
    EXPECT_EQ(reloads.count(EventIds::ReloadChunk), 2);
    rig.w.bus.unsubscribeAll(&reloads);
}

TEST(BrowserPanelEvents, PendingAiWorkDisablesTheFolderButtonsUntilItEnds) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    CKickButton* create = rig.panel->getKickButton(PresetManager::kCreateFolderTag);
    ASSERT_TRUE(create->getMouseEnabled());
    const WorkspacePath pads("Pads", false);

    StartFolderPendingAnimationEvent started(const_cast<WorkspacePath*>(&pads));
    rig.w.bus.publish(&started);
    EXPECT_TRUE(rig.model->isFolderPending(pads.getKey()));
    EXPECT_TRUE(rig.model->selectedFolder.isInProgress);
    EXPECT_FALSE(create->getMouseEnabled());
    EXPECT_FLOAT_EQ(create->getAlphaValue(), 0.5f);

    EventRecorder announced;
    rig.w.bus.subscribe(EventIds::LeftRowSelected, &announced);
    rig.model->removePendingFolder(pads.getKey());
    UpdateFolderPendingAnimationEvent refresh{std::string()};
    rig.w.bus.publish(&refresh);
    EXPECT_FALSE(rig.model->selectedFolder.isInProgress);
    EXPECT_TRUE(create->getMouseEnabled());
    const int refreshed = announced.count(EventIds::LeftRowSelected);  // the tree's own, on its rebuild

    UpdateFolderPendingAnimationEvent done(pads.getKey());
    rig.w.bus.publish(&done);
    EXPECT_GT(announced.count(EventIds::LeftRowSelected) - refreshed, refreshed) << "the folder that received presets is announced";
    EXPECT_EQ(rig.model->selectedFolder.relativePath, "Pads");
    rig.w.bus.unsubscribeAll(&announced);
}

TEST(BrowserPanelEvents, ClosingAnAiDialogReleasesTheAiButtonAndRebuildsTheTree) {
    BrowserPanelRig rig(kLibrary);
    COnOffButton* ai = rig.panel->getAiButton();
    ASSERT_NE(ai, nullptr);
    auto treeHasKeys = addKeysFolderBehindThePanel(rig);
    struct Case {
        int32_t dialogId;
        bool released;
    } cases[] = {{5, false}, {8, false}, {9, true}, {22, true}, {23, true}, {24, true}};
    for (const Case& c : cases) {
        ai->setValue(1.f);
        ModalDialogClosedEvent closed(c.dialogId);
        rig.w.bus.publish(&closed);
        EXPECT_EQ(ai->getValue(), c.released ? 0.f : 1.f) << c.dialogId;
        if (c.dialogId == 8) { EXPECT_FALSE(treeHasKeys()) << "the preferences leave the tree alone"; }
    }
    EXPECT_TRUE(treeHasKeys());
    // A generation handed in: the button takes no second click until the folder view enables it again.
    ASSERT_TRUE(ai->getMouseEnabled());
    AIDialogSubmitResultEvent submitted(nullptr, 0);
    rig.w.bus.publish(&submitted);
    EXPECT_FALSE(ai->getMouseEnabled());
}

TEST(BrowserPanelEvents, AnswersToTheAiQuestions) {
    BrowserPanelRig rig(kLibrary);
    rig.selectFolder("Pads");
    const std::string token = WorkspacePath("Pads", false).toToken();
    const std::string bass = WorkspacePath("Bass", false).toToken();
    auto taskUuids = [&] {
        std::vector<AiTaskRow> rows;
        EXPECT_FALSE(rig.w.storage.getAiTasks(rows).isError());
        std::vector<std::string> out;
        for (const AiTaskRow& r : rows) out.push_back(r.taskUuid + "@" + (r.plugUuid == rig.model->getPlugUuid() ? "us" : r.plugUuid));
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const AiTaskRow& row : {AiTaskRow{"pads-job", token, "another-plug"}, AiTaskRow{"bass-job", bass, "another-plug"},
                                 AiTaskRow{"broken", "not a token", "another-plug"}})
        ASSERT_FALSE(rig.w.storage.addAiTask(row).isError());
    EventRecorder out;
    for (int32_t id : {EventIds::UpdateFolderPendingAnimation, EventIds::ShowNNGeneratePresetDialog}) rig.w.bus.subscribe(id, &out);

    // No, and a dialog that is not one of the two: nothing.
    for (auto [result, dialog] : {std::pair{3, 22}, std::pair{3, 23}, std::pair{2, 21}}) {
        MessageDialogCloseResultEvent answer(result, dialog);
        rig.w.bus.publish(&answer);
    }
    EXPECT_EQ(taskUuids(), (std::vector<std::string>{"bass-job@another-plug", "broken@another-plug", "pads-job@another-plug"}));
    EXPECT_TRUE(out.ids.empty());

    // Take control: the rows become ours, the unreadable one goes, the AI dialog opens.
    MessageDialogCloseResultEvent takeOver(2, 22);
    rig.w.bus.publish(&takeOver);
    EXPECT_EQ(taskUuids(), (std::vector<std::string>{"bass-job@us", "pads-job@us"}));
    EXPECT_EQ(out.count(EventIds::ShowNNGeneratePresetDialog), 1);

    // Terminate: only the selected folder's job goes, and the folder is no longer pending.
    rig.model->addPendingFolder(WorkspacePath("Pads", false).getKey());
    MessageDialogCloseResultEvent terminate(2, 23);
    rig.w.bus.publish(&terminate);
    EXPECT_EQ(taskUuids(), (std::vector<std::string>{"bass-job@us"}));
    EXPECT_FALSE(rig.model->isFolderPending(WorkspacePath("Pads", false).getKey()));
    EXPECT_EQ(out.count(EventIds::UpdateFolderPendingAnimation), 1);
    rig.w.bus.unsubscribeAll(&out);
}

}  // namespace
}  // namespace zelvo::test
