// The browser panel in a real X window, used as a user would: synthetic clicks and keys through the
// XTest extension create, rename and delete a folder, copy and paste a preset, save with the quick-save
// panel and set a tag in the preset info dialog; every step is checked on disk and in workspace.db.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "BrowserPanelRig.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/NNCreatePresetDialog.h"
#include "browser/QuickPresetSaveDialog.h"
#include "editor/FileOps.h"
#include "editor/dialogs/ConfigDialog.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/controls/MIDIKeyboard.h"
#include "online/AIConfigCache.h"
#include "online/CredentialStore.h"
#include "online/InMemoryCredentialBackend.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/UserWaits.h"
#include "storage/FolderItem.h"

// Last: Xlib's macros would clash with the headers above.
#include "support/TestProcess.h"
#include "support/XServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
        input = guitest::XServer::openClient();  // retries while a new server settles
        ASSERT_NE(input, nullptr);
        int ev, err, major, minor;
        if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTest extension";

        static const bool ready = LibraryImages::registerWithToolkit();
        ASSERT_TRUE(ready);
        w.writePreset("Leads/Lead.zvp2", "Jane");
        w.writePreset("Pads/Warm.zvp2", "Ann");
        w.index();
        w.chunk.setGuiScale(guiScale);
        editor.scaleIndex = guiScale;
        const float s = BitmapIds::scaleFactor(guiScale);
        model = std::make_unique<PresetManagerModel>(&w.bus, w.bank.get(), &w.config, &w.storage, &w.chunk);
        core.w = &w;
        core.model = model.get();
        effect = new PanelEffect(&core, &editor);
        const CRect editorRect(0, 0, int(912 * s), int(535 * s));
        frame = new CFrame(editorRect);
        frame->setBackgroundColor(CColor{20, 24, 30, 255});
        panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, CRect(0, 0, int(900 * s), int(484 * s)), frame, editor.getBitmap(900)));
        frame->addView(panel);
        textDialog = new TextEditDialog(effect, 35, editorRect, frame, nullptr);
        frame->addView(textDialog);
        textDialog->setVisible(false);
        messageBox = new MessageBoxDialog(effect, 36, editorRect, frame, nullptr);
        frame->addView(messageBox);
        messageBox->setVisible(false);
        infoDialog = new EditPresetInfoSectionDialog(effect, 37, editorRect, frame, nullptr);
        frame->addView(infoDialog);
        quickSave = new QuickPresetSaveDialog(effect, CRect(int(20 * s), int(20 * s), int(350 * s), int(244 * s)), frame);
        recorder.bank = w.bank.get();
        w.bus.subscribe(EventIds::OnPresetLoaded, &recorder);
        panel->setShown(true);
        ASSERT_TRUE(frame->open(0, "browser window test"));
        ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
    }
    void TearDown() override {
        w.bus.unsubscribeAll(&recorder);
        if (quickSave) quickSave->forget();
        if (frame) frame->forget();
        delete effect;
        if (input) XCloseDisplay(input);
    }

    // Runs the window's events and the panel's idle until pred holds; gives up after a while.
    bool pumpUntil(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (std::chrono::steady_clock::now() < end) {
            frame->runEventsOnce(5);
            panel->onIdle();
            if (pred()) return true;
        }
        return false;
    }
    bool viewable() {
        XWindowAttributes a;
        return XGetWindowAttributes(input, Window(frame->getNativeWindow()), &a) && a.map_state == IsViewable;
    }
    // A left click at a frame point, through the X server.
    void clickAt(CPoint at) {
        int rx, ry;
        Window child;
        XTranslateCoordinates(input, Window(frame->getNativeWindow()), DefaultRootWindow(input), int(at.x), int(at.y), &rx,
                              &ry, &child);
        XTestFakeMotionEvent(input, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
        XSync(input, False);
        for (int i = 0; i < 10; ++i) frame->runEventsOnce(5);
    }
    static CPoint centreInFrame(const CView* view) {
        CPoint p = view->getViewSize().getCenter();
        for (const CView* v = view->getParentView(); v && v->getParentView(); v = v->getParentView())
            p.offset(v->getViewSize().left, v->getViewSize().top);
        return p;
    }
    void clickView(const CView* view) {
        ASSERT_NE(view, nullptr);
        clickAt(centreInFrame(view));
    }
    void clickRow(CDataBrowser* browser, int32_t row) {
        const CRect cell = browser->getCellBounds(row, 0);
        const CRect area = browser->getContentArea();
        const CPoint scroll = browser->getScrollOffset();
        CPoint p(area.left + cell.getCenter().x - scroll.x, area.top + cell.getCenter().y - scroll.y);
        for (CView* v = browser->getParentView(); v && v->getParentView(); v = v->getParentView())
            p.offset(v->getViewSize().left, v->getViewSize().top);
        clickAt(p);
    }
    void clickFolder(const std::string& name) {
        const auto& rows = panel->getFolderDelegate()->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return clickRow(panel->getLeftBrowser(), int32_t(i));
        ADD_FAILURE() << "no folder " << name;
    }
    void key(const char* keysymName) {
        const KeyCode code = XKeysymToKeycode(input, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(input, code, True, CurrentTime);
        XTestFakeKeyEvent(input, code, False, CurrentTime);
        XSync(input, False);
        for (int i = 0; i < 4; ++i) frame->runEventsOnce(5);
    }
    // Lower-case letters and blanks only.
    void type(const std::string& text) {
        for (char c : text) key(c == ' ' ? "space" : std::string(1, c).c_str());
    }
    void erase(int count) {
        for (int i = 0; i < count; ++i) key("BackSpace");
    }
    int32_t folderRow(const std::string& path) {
        std::vector<FolderItem> pending;
        w.storage.getChildFolders(pending, false, -1);
        while (!pending.empty()) {
            FolderItem row = pending.back();
            pending.pop_back();
            if (row.path == path) return row.id;
            w.storage.getChildFolders(pending, false, row.id);
        }
        return -1;
    }
    void snapshot(const std::string& name) {
        const fs::path at = zelvo::test::screenshotPath(name);
        EXPECT_TRUE(frame->renderToPng(at.string())) << at;
    }

    int32_t guiScale = 1;
    Display* input = nullptr;
    BrowserWorkspaceFixture w;
    std::unique_ptr<PresetManagerModel> model;
    PanelCore core;
    PanelEditor editor;
    PanelEffect* effect = nullptr;
    CFrame* frame = nullptr;
    PresetManager* panel = nullptr;
    TextEditDialog* textDialog = nullptr;
    MessageBoxDialog* messageBox = nullptr;
    EditPresetInfoSectionDialog* infoDialog = nullptr;
    QuickPresetSaveDialog* quickSave = nullptr;
    EventRecorder recorder;
};

TEST_F(BrowserWindowTest, FoldersPresetsQuickSaveAndDetailsAsAUserWould) {
    // A folder: created, renamed and deleted through the buttons and dialogs.
    clickFolder("Leads");
    ASSERT_TRUE(pumpUntil([&] { return model->selectedFolder.relativePath == "Leads"; }));
    clickView(panel->getKickButton(PresetManager::kCreateFolderTag));
    ASSERT_TRUE(pumpUntil([&] { return textDialog->isVisible(); }));
    erase(12);
    type("bells");
    snapshot("browser_window_create_folder.png");
    clickView(textDialog->getButton(0));
    ASSERT_TRUE(pumpUntil([&] { return fs::is_directory(w.workspace / "Leads/bells"); }));
    EXPECT_GE(folderRow("Leads/bells"), 0);
    ASSERT_TRUE(pumpUntil([&] { return model->selectedFolder.relativePath == "Leads/bells"; }));

    clickView(panel->getKickButton(PresetManager::kRenameFolderTag));
    ASSERT_TRUE(pumpUntil([&] { return textDialog->isVisible(); }));
    erase(8);
    type("chimes");
    clickView(textDialog->getButton(0));
    ASSERT_TRUE(pumpUntil([&] { return fs::is_directory(w.workspace / "Leads/chimes"); }));
    EXPECT_FALSE(fs::exists(w.workspace / "Leads/bells"));
    EXPECT_EQ(folderRow("Leads/bells"), -1);
    EXPECT_GE(folderRow("Leads/chimes"), 0);

    ASSERT_TRUE(pumpUntil([&] { return model->selectedFolder.relativePath == "Leads/chimes"; }));
    clickView(panel->getKickButton(PresetManager::kDeleteFolderTag));
    ASSERT_TRUE(pumpUntil([&] { return messageBox->isVisible(); }));
    EXPECT_EQ(messageBox->getMessage(), "Do you want to delete 'chimes' ?");
    clickView(messageBox->getButton(3));  // Yes
    ASSERT_TRUE(pumpUntil([&] { return !fs::exists(w.workspace / "Leads/chimes"); }));
    EXPECT_EQ(folderRow("Leads/chimes"), -1);

    // A preset: loaded by a click, copied and pasted twice.
    clickFolder("Leads");
    ASSERT_TRUE(pumpUntil([&] { return !panel->getPresetRows().empty(); }));
    clickRow(panel->getTableBrowser(), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->getKickButton(PresetManager::kCopyPresetsTag)->getMouseEnabled(); }));
    clickView(panel->getKickButton(PresetManager::kCopyPresetsTag));
    ASSERT_TRUE(pumpUntil([&] { return panel->getKickButton(PresetManager::kPastePresetsTag)->getMouseEnabled(); }));
    clickView(panel->getKickButton(PresetManager::kPastePresetsTag));
    clickView(panel->getKickButton(PresetManager::kPastePresetsTag));
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(w.workspace / "Leads/Lead copy 1.zvp2"); }));
    EXPECT_TRUE(fs::exists(w.workspace / "Leads/Lead copy.zvp2"));
    EXPECT_GE(w.idOf("Lead copy"), 0);
    EXPECT_GE(w.idOf("Lead copy 1"), 0);
    snapshot("browser_window_pasted.png");

    // The quick-save panel, opened as the top bar's SAVE opens it.
    model->presetModified = true;
    quickSave->setPresetName(w.bank->getWorkingPreset(-1)->getName());
    quickSave->setNotes("");
    quickSave->setNotesVisible(true);
    quickSave->refreshTarget();
    ASSERT_TRUE(pumpUntil([&] { return quickSave->isOpen(); }));
    clickView(quickSave->getNameField());
    erase(30);
    type("lead two");
    snapshot("browser_window_quick_save.png");
    clickView(quickSave->getSaveButton());
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(w.workspace / "Leads/lead two.zvp2"); }));
    EXPECT_GE(w.idOf("lead two"), 0);
    EXPECT_FALSE(quickSave->isOpen());

    // The details: a typed tag reaches the file and the index.
    clickRow(panel->getTableBrowser(), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled(); }));
    const std::string loaded = w.bank->getWorkingPreset(-1)->getFilePath();
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    clickView(infoDialog->getField(EditPresetInfoSectionDialog::kTag4));
    type("shiny");
    snapshot("browser_window_details.png");
    clickView(infoDialog->getKickButton(EditPresetInfoSectionDialog::kOk));
    ASSERT_TRUE(pumpUntil([&] { return readFile(loaded).find("\"shiny\"") != std::string::npos; }));
    std::vector<MetadataItem> tags;
    w.storage.getMetadataOfType(0, tags);
    bool indexed = false;
    for (const MetadataItem& tag : tags) indexed = indexed || tag.value == "shiny";
    EXPECT_TRUE(indexed);
}

}  // namespace

namespace {

std::vector<std::string> tableNames(PresetManager& panel) {
    std::vector<std::string> out;
    for (const TableItem& row : panel.getPresetRows()) out.push_back(row.name);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(BrowserWindowTest, FilterFieldNarrowsTheTableAndItsButtonClearsIt) {
    w.writePreset("Pads/Glass.zvp2", "Ann");
    w.writePreset("Pads/Glow.zvp2", "Ann");
    w.index();
    clickFolder("Pads");
    const std::vector<std::string> all{"Glass", "Glow", "Warm"};
    ASSERT_TRUE(pumpUntil([&] { return tableNames(*panel) == all; }));
    CKickButton* clear = panel->getKickButton(PresetManager::kClearFilterTag);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear yet";

    clickView(panel->getFilterField());
    type("gla");
    ASSERT_TRUE(pumpUntil([&] { return tableNames(*panel) == std::vector<std::string>{"Glass"}; }));
    EXPECT_EQ(model->filterText, "gla");
    EXPECT_TRUE(clear->isVisible());
    snapshot("browser_window_filter.png");

    // The global-search pane takes the filter's text over and hides the history toggle while shown;
    // its toggle is there while the history pane is off.
    COnOffButton* history = panel->getOnOffButton(PresetManager::kHistoryTag);
    if (history->getValue() > 0.f) clickView(history);
    ASSERT_TRUE(pumpUntil([&] { return panel->getOnOffButton(PresetManager::kGlobalSearchPaneTag)->isVisible(); }));
    clickView(panel->getOnOffButton(PresetManager::kGlobalSearchPaneTag));
    ASSERT_TRUE(pumpUntil([&] { return panel->getSplitView()->isChild(panel->getGlobalSearchPane()); }));
    EXPECT_EQ(panel->getGlobalSearchField()->getText(), "gla");
    EXPECT_EQ(model->globalFilterText, "gla");
    EXPECT_TRUE(panel->getKickButton(PresetManager::kClearGlobalSearchTag)->isVisible());
    EXPECT_FALSE(history->isVisible());
    snapshot("browser_window_global_search.png");
    clickView(panel->getKickButton(PresetManager::kClearGlobalSearchTag));
    ASSERT_TRUE(pumpUntil([&] { return model->globalFilterText.empty(); }));
    EXPECT_EQ(panel->getGlobalSearchField()->getText(), "");
    clickView(panel->getOnOffButton(PresetManager::kGlobalSearchPaneTag));
    ASSERT_TRUE(pumpUntil([&] { return !panel->getSplitView()->isChild(panel->getGlobalSearchPane()); }));
    EXPECT_TRUE(history->isVisible());

    clickView(clear);
    ASSERT_TRUE(pumpUntil([&] { return tableNames(*panel) == all; }));
    EXPECT_EQ(panel->getFilterField()->getText(), "");
    EXPECT_EQ(model->filterText, "");
    EXPECT_FALSE(clear->isVisible());
}

// The history list and the global-search pane share the split view with the preset table: each takes
// its width + 2 from the table, ends at the split view's right edge and gives the width back.
TEST_F(BrowserWindowTest, PanesBesideTheTableNarrowItAndWidenItBack) {
    clickFolder("Pads");
    ASSERT_TRUE(pumpUntil([&] { return !panel->getPresetRows().empty(); }));
    CDataBrowser* table = panel->getTableBrowser();
    clickRow(table, 0);
    ASSERT_TRUE(pumpUntil([&] { return model->selectedPreset.name == "Warm"; }));
    // The instance records loads in the history; here the test does.
    ASSERT_FALSE(w.storage.addHistory(w.idOf("Lead")).isError());
    CSplitView* split = panel->getSplitView();
    const CCoord full = table->getWidth();
    struct Pane {
        const char* name;
        int32_t toggleTag, otherToggleTag;
        CView* view;
    } panes[] = {{"history", PresetManager::kHistoryTag, PresetManager::kGlobalSearchPaneTag, panel->getHistoryBrowser()},
                 {"global_search", PresetManager::kGlobalSearchPaneTag, PresetManager::kHistoryTag, panel->getGlobalSearchPane()}};
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.name);
        COnOffButton* toggle = panel->getOnOffButton(pane.toggleTag);
        ASSERT_TRUE(toggle->isVisible());
        EXPECT_FALSE(split->isChild(pane.view));
        clickView(toggle);
        ASSERT_TRUE(pumpUntil([&] { return split->isChild(pane.view); }));
        EXPECT_EQ(table->getWidth(), full - (pane.view->getWidth() + 2));
        EXPECT_EQ(table->getFrameRect().right, pane.view->getFrameRect().left);
        EXPECT_EQ(pane.view->getFrameRect().right, split->getFrameRect().right);
        EXPECT_FALSE(panel->getOnOffButton(pane.otherToggleTag)->isVisible());
        snapshot(std::string("browser_window_") + pane.name + "_pane.png");
        if (pane.view == panel->getHistoryBrowser()) {
            // The pane takes clicks where it is drawn: the entry is its second row, under the day.
            EXPECT_TRUE(model->showHistory);
            EXPECT_TRUE(panel->getKickButton(PresetManager::kClearHistoryTag)->isVisible());
            clickRow(panel->getHistoryBrowser(), 1);
            ASSERT_TRUE(pumpUntil([&] { return model->fromHistory && std::string(w.bank->getWorkingPreset(-1)->getName()) == "Lead"; }));
        }
        clickView(toggle);
        ASSERT_TRUE(pumpUntil([&] { return !split->isChild(pane.view); }));
        EXPECT_EQ(table->getWidth(), full);
        EXPECT_TRUE(panel->getOnOffButton(pane.otherToggleTag)->isVisible());
    }
    EXPECT_FALSE(model->showHistory);
    EXPECT_FALSE(panel->getKickButton(PresetManager::kClearHistoryTag)->isVisible());
}

}  // namespace

namespace {

// The AI button opens the generator, unless the folder's generation is running here or another
// instance runs generations: then it asks first, under the question's own dialog id.
TEST_F(BrowserWindowTest, AiButtonOpensTheGeneratorOrAsksFirst) {
    setCredentialBackend(std::make_unique<InMemoryCredentialBackend>());
    // A fresh service configuration: nothing has to be fetched before the dialog opens.
    ASSERT_TRUE(writeEncryptedAIConfigCache(w.config, "{}"));
    auto* generator = new NNCreatePresetDialog(effect, CRect(0, 0, 912, 535), frame, nullptr);
    frame->addView(generator);
    COnOffButton* ai = panel->getAiButton();
    const struct {
        const char* folder;
        bool pending, foreign;
        int32_t question;  // 0: the generator opens
    } cases[] = {
        {"Leads", false, false, 0},
        {"Pads", true, false, 23},
        {"Leads", false, true, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.pending) model->addPendingFolder(std::string(":w:") + c.folder);
        if (c.foreign) { ASSERT_FALSE(w.storage.addAiTask(AiTaskRow{"task-1", "folder", "another-instance"}).isError()); }
        clickFolder(c.folder);
        ASSERT_TRUE(pumpUntil([&] { return model->selectedFolder.relativePath == c.folder && ai->getMouseEnabled(); }));
        ai->setValue(0.f);
        if (c.question == 0) snapshot("browser_window_100.png");
        clickView(ai);
        if (c.question == 0) {
            ASSERT_TRUE(pumpUntil([&] { return generator->isVisible(); }));
            EXPECT_FALSE(messageBox->isVisible());
            snapshot("browser_window_ai.png");
            clickView(generator->getKickButton(NNCreatePresetDialog::kClose));
            ASSERT_TRUE(pumpUntil([&] { return !generator->isVisible(); }));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return messageBox->isVisible(); }));
            EXPECT_EQ(messageBox->getDialogId(), c.question);
            EXPECT_FALSE(generator->isVisible());
            key("Escape");
            ASSERT_TRUE(pumpUntil([&] { return !messageBox->isVisible(); }));
        }
    }
    setCredentialBackend(nullptr);
}

class BrowserWindowTestAt200 : public BrowserWindowTest {
protected:
    BrowserWindowTestAt200() { guiScale = 3; }
};

// At 200 %: the category switch's segments pick the lists and a key of the keyboard plays.
TEST_F(BrowserWindowTestAt200, SwitchSegmentsAndKeyboardAsAUserWould) {
    CHorizontalSwitch* category = panel->getHorizontalSwitch(PresetManager::kCategoryTag);
    ASSERT_NE(category, nullptr);
    snapshot("browser_window_200.png");
    const CRect r = category->getViewSize();
    for (int32_t kind : {2, 1, 3, 0}) {
        clickAt(CPoint(r.left + (kind + 0.5) * r.getWidth() / 4, r.getCenter().y));
        ASSERT_TRUE(pumpUntil([&] { return panel->getCategoryKind() == kind; })) << kind;
        EXPECT_EQ(model->leftViewIndex, kind);
        EXPECT_EQ(panel->getDelegateHolder()->getSelectedIndex(), kind);
    }
    const MIDIKeyboard::Key& g = panel->getKeyboard()->getKeys()[7];
    clickAt(g.rects[0].getCenter());
    std::vector<std::pair<int32_t, double>> notes;
    for (const FromUIMessage& m : editor.sent)
        if (m.type == FromUIType::Note) notes.emplace_back(m.index, m.value);
    EXPECT_EQ(notes, (std::vector<std::pair<int32_t, double>>{{g.note, 127.0}, {g.note, 0.0}}));
}

}  // namespace

namespace {

// Escape answers every dialog with a Cancel or Close button as that button does, also while the
// user is typing into one of its fields: the dialog closes, nothing typed is kept, and later keys
// reach no hidden field. A question asked over a dialog hears Escape first (and answers No).
TEST_F(BrowserWindowTest, EscapeClosesTheDialogsAsTheirCancelDoes) {
    setCredentialBackend(std::make_unique<InMemoryCredentialBackend>());
    ASSERT_TRUE(writeEncryptedAIConfigCache(w.config, "{}"));
    auto* generator = new NNCreatePresetDialog(effect, CRect(0, 0, 912, 535), frame, nullptr);
    frame->addView(generator);
    auto* preferences = new ConfigDialog(effect, ConfigDialog::kSectionId, CRect(0, 0, 912, 535), frame, nullptr);
    frame->addView(preferences);

    clickFolder("Leads");
    ASSERT_TRUE(pumpUntil([&] { return !panel->getPresetRows().empty(); }));
    clickRow(panel->getTableBrowser(), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled(); }));
    const std::string loaded = w.bank->getWorkingPreset(-1)->getFilePath();
    const std::string loadedBytes = readFile(loaded);
    const std::string author = w.config.defaultAuthor;
    auto entries = [&](const fs::path& folder) { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); };
    const auto leads = entries(w.workspace / "Leads");

    const struct {
        const char* name;
        std::function<void()> open;
        CView* dialog;
        std::function<CTextEdit*()> field;
    } cases[] = {
        {"text entry", [&] { clickView(panel->getKickButton(PresetManager::kCreateFolderTag)); }, textDialog,
         [&] { return textDialog->getTextField(); }},
        {"preset info", [&] { clickView(panel->getKickButton(PresetManager::kEditInfoTag)); }, infoDialog,
         [&] { return infoDialog->getField(EditPresetInfoSectionDialog::kAuthor); }},
        {"preferences", [&] { clickView(panel->getOnOffButton(PresetManager::kPreferencesTag)); }, preferences,
         [&] { return preferences->getAuthorField(); }},
        {"AI generator",
         [&] {
             panel->getAiButton()->setValue(0.f);
             clickView(panel->getAiButton());
         },
         generator,
         [&] { return generator->getTextField(NNCreatePresetDialog::kIdField); }},
        {"quick save",
         [&] {
             quickSave->setPresetName("Lead");
             quickSave->setNotes("");
             quickSave->setNotesVisible(true);
             quickSave->refreshTarget();
         },
         quickSave, [&] { return quickSave->getNameField(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(pumpUntil([&] { return c.dialog->isVisible() && c.dialog->getParentView(); }));
        CTextEdit* field = c.field();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());
        clickView(field);
        ASSERT_EQ(frame->getFocusView(), field);
        const std::string before = field->getText();
        type("zq");
        ASSERT_NE(field->getText(), before);
        key("Escape");
        EXPECT_TRUE(pumpUntil([&] { return !c.dialog->isVisible(); })) << "Escape leaves it open";
        type("k");
        EXPECT_NE(frame->getFocusView(), field) << "keys still go to the closed dialog";
        EXPECT_EQ(field->getText().find('k'), std::string::npos);
        EXPECT_FALSE(messageBox->isVisible());
    }
    // Nothing typed was kept.
    EXPECT_EQ(entries(w.workspace / "Leads"), leads) << "a folder or preset was written";
    EXPECT_EQ(readFile(loaded), loadedBytes);
    EXPECT_EQ(w.config.defaultAuthor, author);
    EXPECT_FALSE(quickSave->isOpen());

    // A question over the preset info dialog: Escape answers it, then closes the dialog.
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    clickView(infoDialog->getKickButton(EditPresetInfoSectionDialog::kRemoveIcon));
    ASSERT_TRUE(pumpUntil([&] { return messageBox->isVisible(); }));
    key("Escape");
    ASSERT_TRUE(pumpUntil([&] { return !messageBox->isVisible(); }));
    EXPECT_TRUE(infoDialog->isVisible()) << "the question's Escape closed the dialog under it";
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !infoDialog->isVisible(); }));
    setCredentialBackend(nullptr);
}

}  // namespace

namespace {

// A mapped pop-up (override-redirect) window's rectangle in root coordinates; empty while none is.
CRect shownPopup(Display* d) {
    CRect found;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                found = CRect(a.x, a.y, a.x + a.width, a.y + a.height);
        }
        if (children) XFree(children);
    }
    return found;
}

// The browser at every scale (1, 1.5 and 2), used as a user would.
class ScaledBrowserWindowTest : public BrowserWindowTest, public ::testing::WithParamInterface<int32_t> {
protected:
    ScaledBrowserWindowTest() { guiScale = GetParam(); }
    std::string scaleName() const { return guiScale == 1 ? "1" : guiScale == 2 ? "1.5" : "2"; }
    static CRect rectInFrame(const CView* view) {
        CRect r = view->getViewSize();
        for (const CView* v = view->getParentView(); v && v->getParentView(); v = v->getParentView())
            r.offset(v->getViewSize().left, v->getViewSize().top);
        return r;
    }
    // The field shows its text in whole lines (at least two), none cut and none run to the box's edge.
    void expectWholeLines(CTextEdit* field) {
        CBitmap* shot = frame->renderToBitmap();
        const CRect r = rectInFrame(field);
        const auto lines = textLines(shot, r);
        shot->forget();
        ASSERT_GE(lines.size(), 2u) << "the notes do not wrap";
        for (const auto& line : lines) EXPECT_GE(line.second - line.first, (lines[0].second - lines[0].first) / 2) << "a cut line";
        EXPECT_LT(lines.back().second, int(r.bottom) - 2) << "the last line runs to the box's edge";
    }
    // The runs of pixel rows inside r (less a margin of 2) that hold text: pixels far from the
    // rectangle's most common colour, its ground.
    static std::vector<std::pair<int, int>> textLines(CBitmap* shot, const CRect& r) {
        std::map<uint32_t, int> counts;
        auto key = [](const CColor& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; };
        for (int y = int(r.top) + 2; y < int(r.bottom) - 2; ++y)
            for (int x = int(r.left) + 2; x < int(r.right) - 2; ++x) ++counts[key(shot->getPixel(x, y))];
        uint32_t ground = 0;
        int most = 0;
        for (const auto& [k, n] : counts)
            if (n > most) most = n, ground = k;
        std::vector<std::pair<int, int>> lines;
        for (int y = int(r.top) + 2; y < int(r.bottom) - 2; ++y) {
            bool text = false;
            for (int x = int(r.left) + 2; x < int(r.right) - 2 && !text; ++x) {
                const CColor c = shot->getPixel(x, y);
                text = std::abs(int(c.red) - int(ground >> 16)) + std::abs(int(c.green) - int((ground >> 8) & 255)) +
                           std::abs(int(c.blue) - int(ground & 255)) > 120;
            }
            if (!text) continue;
            if (!lines.empty() && lines.back().second == y) ++lines.back().second;
            else lines.emplace_back(y, y + 1);
        }
        return lines;
    }
};

// EXPORT's menu (a folder's archive forms) hangs from a button near the window's bottom edge: it
// opens where all four forms lie inside the window, and the last one can be chosen.
TEST_P(ScaledBrowserWindowTest, ExportMenuOpensWhereEveryFormCanBeChosen) {
    frame->setPopupScale(BitmapIds::scaleFactor(guiScale));  // as the editor has it: menus grow with the scale
    std::vector<std::string> offered;
    CNewFileSelector::setRunner([&](const CNewFileSelector& s) {
        for (const auto& e : s.getExtensions()) offered.push_back(e.extension);
        return std::vector<std::string>{};
    });
    clickFolder("Leads");
    CKickButton* exportButton = panel->getKickButton(PresetManager::kExportTag);
    ASSERT_TRUE(pumpUntil([&] { return exportButton->getMouseEnabled(); }));
    COptionMenu* menu = panel->getOptionMenu(PresetManager::kExportMenuTag);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 4);

    XWindowAttributes a;
    int rx = 0, ry = 0;
    Window child;
    ASSERT_TRUE(XGetWindowAttributes(input, Window(frame->getNativeWindow()), &a));
    XTranslateCoordinates(input, Window(frame->getNativeWindow()), DefaultRootWindow(input), 0, 0, &rx, &ry, &child);
    const CRect window(rx, ry, rx + a.width, ry + a.height);

    // The menu runs its own loop on this thread; the user's hand works from another one.
    CRect shown;
    std::thread user([&] {
        Display* d = XOpenDisplay(nullptr);
        for (int i = 0; i < 60000 && shown.isEmpty(); ++i) {
            shown = shownPopup(d);
            if (shown.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!shown.isEmpty()) {
            // The last of four rows, each a quarter of the menu less its 2-pixel border.
            const double row = (shown.getHeight() - 4) / 4;
            XTestFakeMotionEvent(d, -1, int(shown.getCenter().x), int(shown.top + 2 + 3.5 * row), CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
        }
        XCloseDisplay(d);
    });
    clickView(exportButton);
    const bool chosen = pumpUntil([&] { return menu->getLastResult() == 3; });
    user.join();
    CNewFileSelector::setRunner(nullptr);
    ASSERT_FALSE(shown.isEmpty()) << "the menu never opened";
    CRect inside = shown;
    inside.bound(window);
    EXPECT_EQ(inside, shown) << "the menu " << shown.left << "," << shown.top << " to " << shown.right << "," << shown.bottom
                             << " runs out of the window " << window.right << " x " << window.bottom;
    EXPECT_TRUE(chosen) << "the last form could not be chosen";
    ASSERT_FALSE(offered.empty()) << "no export was offered";
    EXPECT_NE(offered.front().find("zvk"), std::string::npos) << offered.front();
}

// The PREFS button stays in sight, lit, under the Preferences dialog's backdrop: the button's
// place looks different with the button than without it.
TEST_P(ScaledBrowserWindowTest, PreferencesButtonShowsWhilePreferencesIsOpen) {
    const CRect editorRect = frame->getViewSize();
    auto* preferences = new ConfigDialog(effect, ConfigDialog::kSectionId, editorRect, frame, nullptr);
    frame->addView(preferences);
    COnOffButton* prefs = panel->getOnOffButton(PresetManager::kPreferencesTag);
    ASSERT_NE(prefs, nullptr);
    clickView(prefs);
    ASSERT_TRUE(pumpUntil([&] { return preferences->isVisible(); }));
    EXPECT_EQ(prefs->getValue(), 1.f);
    snapshot("preferences_open_scale" + scaleName() + ".png");
    CBitmap* with = frame->renderToBitmap();
    prefs->setVisible(false);
    CBitmap* without = frame->renderToBitmap();
    prefs->setVisible(true);
    const CRect r = rectInFrame(prefs);
    int differing = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) differing += with->getPixel(x, y) == without->getPixel(x, y) ? 0 : 1;
    with->forget();
    without->forget();
    EXPECT_GT(differing, int(r.getWidth() * r.getHeight() / 2)) << "the PREFS button is not drawn";
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !preferences->isVisible(); }));
}

// Long notes in the preset info dialog and in the quick-save panel wrap in their boxes, three
// lines high: more than one line, and the last line shown ends inside the box (whole lines only).
TEST_P(ScaledBrowserWindowTest, LongNotesWrapInWholeLines) {
    const std::string notes =
        "Soft pad for the intro with bell partials that decay slowly. Macro 1 opens the filter, macro 2 adds drive, macro 3 slows "
        "the sweep and macro 4 widens the stereo image. Plays best in the middle octaves with a little reverb.";
    auto check = [&](CTextEdit* field, const std::string& picture) {
        SCOPED_TRACE(picture);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->getText(), notes);
        snapshot(picture);
        expectWholeLines(field);
    };

    clickFolder("Leads");
    ASSERT_TRUE(pumpUntil([&] { return !panel->getPresetRows().empty(); }));
    clickRow(panel->getTableBrowser(), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled(); }));
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    infoDialog->getField(EditPresetInfoSectionDialog::kNotes)->setText(notes);
    CTextEdit* infoNotes = infoDialog->getField(EditPresetInfoSectionDialog::kNotes);
    check(infoNotes, "info_notes_scale" + scaleName() + ".png");
    // Typing at the end of long notes: the caret's line scrolls into the box, whole lines still.
    clickView(infoNotes);
    ASSERT_EQ(frame->getFocusView(), infoNotes);
    type(" and more words at the end of the notes");
    snapshot("info_notes_typing_scale" + scaleName() + ".png");
    {
        CBitmap* shot = frame->renderToBitmap();
        const auto lines = textLines(shot, rectInFrame(infoNotes));
        shot->forget();
        EXPECT_GE(lines.size(), 2u);
        if (!lines.empty()) {
            EXPECT_LT(lines.back().second, int(rectInFrame(infoNotes).bottom) - 2);
        }
    }
    key("Escape");  // the field's edit ends unkept
    ASSERT_EQ(infoNotes->getText(), notes);
    key("Escape");
    ASSERT_TRUE(pumpUntil([&] { return !infoDialog->isVisible(); }));

    quickSave->setPresetName("Lead");
    quickSave->setNotes(notes);
    quickSave->setNotesVisible(true);
    quickSave->refreshTarget();
    ASSERT_TRUE(pumpUntil([&] { return quickSave->isVisible() && quickSave->getParentView(); }));
    check(quickSave->getNotesField(), "quick_save_notes_scale" + scaleName() + ".png");
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !quickSave->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledBrowserWindowTest, ::testing::Values(1, 2, 3));

// Notes as long as a factory preset's, 240 characters, and what a user adds to them: together past
// 255 characters, the most a plain text field takes.
class LongNotesWindowTest : public ScaledBrowserWindowTest {
protected:
    const std::string notes =
        "Soft pad for the intro with bell partials that decay slowly. Macro 1 opens the filter, macro 2 adds drive, macro 3 slows "
        "the sweep and macro 4 widens the stereo image. Plays best in the middle octaves with a little reverb and a slow attack.";
    const std::string added = " then the strings swell under the lead line and fade out";
    fs::path story;

    void SetUp() override {
        ScaledBrowserWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(CTextEdit::utf8Length(notes), 240u);
        story = w.workspace / "Leads/Story.zvp2";
        Preset preset;
        preset.setAuthor("Jane");
        preset.setTags({"Pad"});
        preset.setNotes(notes);
        ASSERT_TRUE(writePresetFileWithFavorite(story.string(), preset, *w.bank));
        w.index();
        clickFolder("Leads");
        ASSERT_TRUE(pumpUntil([&] { return panel->getPresetRows().size() == 2; }));
    }
    // Loads a preset of the listed folder with a click on its row.
    void load(const std::string& name) {
        const auto& rows = panel->getPresetRows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TableItem& r) { return r.name == name; });
        ASSERT_NE(row, rows.end()) << "no row " << name;
        clickRow(panel->getTableBrowser(), int32_t(row - rows.begin()));
        ASSERT_TRUE(pumpUntil([&] {
            return w.bank->getWorkingPreset(-1)->getName() == name && panel->getKickButton(PresetManager::kEditInfoTag)->getMouseEnabled();
        }));
    }
    std::string notesOnDisk() const {
        const auto preset = readPresetFile(story.string(), *w.bank);
        return preset ? preset->getNotes() : "(unreadable)";
    }
    void keyWithControl(const char* keysymName) {
        const KeyCode control = XKeysymToKeycode(input, XStringToKeysym("Control_L"));
        XTestFakeKeyEvent(input, control, True, CurrentTime);
        key(keysymName);
        XTestFakeKeyEvent(input, control, False, CurrentTime);
        XSync(input, False);
        for (int i = 0; i < 4; ++i) frame->runEventsOnce(5);
    }
    void doubleClickView(const CView* view) {
        const CPoint at = centreInFrame(view);
        int rx, ry;
        Window child;
        XTranslateCoordinates(input, Window(frame->getNativeWindow()), DefaultRootWindow(input), int(at.x), int(at.y), &rx,
                              &ry, &child);
        XTestFakeMotionEvent(input, -1, rx, ry, CurrentTime);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(input, 1, True, CurrentTime);
            XTestFakeButtonEvent(input, 1, False, CurrentTime);
        }
        XSync(input, False);
        for (int i = 0; i < 10; ++i) frame->runEventsOnce(5);
    }
};

// Typed into the preset info dialog, the notes go on past 255 characters; OK writes them whole into
// the preset file, and loading the preset again shows them whole in the browser and in the dialog.
TEST_P(LongNotesWindowTest, InfoDialogKeepsEveryTypedCharacter) {
    load("Story");
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    CTextEdit* field = infoDialog->getField(EditPresetInfoSectionDialog::kNotes);
    ASSERT_EQ(field->getText(), notes);
    clickView(field);
    ASSERT_EQ(frame->getFocusView(), field);
    type(added);
    EXPECT_EQ(field->getText(), notes + added) << "typing stopped after " << CTextEdit::utf8Length(field->getText()) << " characters";
    snapshot("long_notes_info_typing_scale" + scaleName() + ".png");
    expectWholeLines(field);
    clickView(infoDialog->getKickButton(EditPresetInfoSectionDialog::kOk));
    ASSERT_TRUE(pumpUntil([&] { return !infoDialog->isVisible(); }));
    EXPECT_TRUE(pumpUntil([&] { return notesOnDisk() == notes + added; })) << notesOnDisk();

    load("Lead");
    load("Story");
    EXPECT_EQ(panel->getNotesLabel()->getText(), notes + added);
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    EXPECT_EQ(field->getText(), notes + added);
    snapshot("long_notes_info_reopened_scale" + scaleName() + ".png");
    expectWholeLines(field);
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !infoDialog->isVisible(); }));
}

// The quick-save panel's notes go on past 255 characters too, and its SAVE writes them whole.
TEST_P(LongNotesWindowTest, QuickSaveKeepsEveryTypedCharacter) {
    load("Story");
    model->presetModified = true;
    quickSave->setPresetName("Story");
    quickSave->setNotes(w.bank->getWorkingPreset(-1)->getNotes());
    quickSave->setNotesVisible(true);
    quickSave->refreshTarget();
    ASSERT_TRUE(pumpUntil([&] { return quickSave->isOpen() && quickSave->getParentView(); }));
    CTextEdit* field = quickSave->getNotesField();
    ASSERT_EQ(field->getText(), notes);
    doubleClickView(field);  // the notes field is edited on a double click
    ASSERT_TRUE(field->isEditingText());
    key("End");
    type(added);
    EXPECT_EQ(field->getText(), notes + added) << "typing stopped after " << CTextEdit::utf8Length(field->getText()) << " characters";
    snapshot("long_notes_quick_save_typing_scale" + scaleName() + ".png");
    expectWholeLines(field);
    clickView(quickSave->getSaveButton());
    ASSERT_TRUE(pumpUntil([&] { return !quickSave->isOpen(); }));
    EXPECT_TRUE(pumpUntil([&] { return notesOnDisk() == notes + added; })) << notesOnDisk();
}

// A text pasted into the notes that is larger than a preset file may be stops at the notes' bound,
// with the most bytes a character can take in the file: the preset is saved, loads again and keeps
// the notes as they were shown.
TEST_P(LongNotesWindowTest, APastedFloodStopsWhereThePresetStillLoads) {
    load("Story");
    clickView(panel->getKickButton(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return infoDialog->isVisible(); }));
    CTextEdit* field = infoDialog->getField(EditPresetInfoSectionDialog::kNotes);
    clickView(field);
    ASSERT_EQ(frame->getFocusView(), field);
    const std::string piece = "\"\xF0\x9D\x90\x80\" ";  // the quotes are escaped in the file, the bold A (U+1D400) takes 4 bytes
    std::string flood;
    while (flood.size() <= kMaxPresetFileBytes) flood += piece;
    ASSERT_TRUE(frame->setClipboardText(flood));
    keyWithControl("v");
    ASSERT_TRUE(pumpUntil([&] { return field->getText() != notes; })) << "nothing was pasted";
    const std::string kept = field->getText();
    EXPECT_EQ(CTextEdit::utf8Length(kept), size_t(kMaxNotesCharacters));
    EXPECT_EQ(kept.substr(0, notes.size()), notes);
    EXPECT_EQ(flood.compare(0, kept.size() - notes.size(), kept, notes.size()), 0) << "not the pasted text";
    snapshot("long_notes_pasted_scale" + scaleName() + ".png");
    clickView(infoDialog->getKickButton(EditPresetInfoSectionDialog::kOk));
    ASSERT_TRUE(pumpUntil([&] { return !infoDialog->isVisible(); }));
    EXPECT_LE(fs::file_size(story), kMaxPresetFileBytes);

    load("Lead");
    load("Story");
    EXPECT_FALSE(messageBox->isVisible()) << messageBox->getMessage();
    EXPECT_TRUE(w.bank->getWorkingPreset(-1)->getNotes() == kept) << "the notes came back with "
                                                                << w.bank->getWorkingPreset(-1)->getNotes().size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Scales, LongNotesWindowTest, ::testing::Values(1, 2, 3));

}  // namespace

namespace {

// Whether a window is mapped and a top-level of zenity's; the window it is transient for in `owner`.
bool zenityDialog(Display* d, Window w, Window& owner) {
    XWindowAttributes a;
    XClassHint hint{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || !XGetClassHint(d, w, &hint)) return false;
    const bool zenity = hint.res_class && std::string(hint.res_class) == "Zenity";
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (zenity && !XGetTransientForHint(d, w, &owner)) owner = 0;
    return zenity;
}

int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

// A question the desktop shows for the editor is the editor's dialog: transient for its window, so
// that a desktop keeps it above the editor and with it, never lost behind.
TEST(DesktopDialogWindow, AQuestionBoxIsTransientForTheEditorsWindow) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    if (programOnPath("zenity").empty()) {
        // The README's set-up installs it.
        if (underCi()) FAIL() << "zenity is not installed";
        GTEST_SKIP() << "zenity is not installed";
    }
    FileOps::setMessageBoxRunner(nullptr);  // the real one: zenity by exec
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200));
    ASSERT_TRUE(frame->open(0, "dialog test"));
    const Window editor = Window(frame->getNativeWindow());

    // The question waits on this thread; another looks at it once it is up, then ends the wait.
    Window shownFor = 0;
    bool shown = false;
    std::thread user([&] {
        Display* d = guitest::XServer::openClient();
        XSetErrorHandler(&ignoreVanishedWindows);
        for (int i = 0; d && i < 6000 && !shown; ++i) {
            Window root, parent, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
                for (unsigned k = 0; k < n && !shown; ++k) shown = zenityDialog(d, children[k], shownFor);
                if (children) XFree(children);
            }
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (d) XCloseDisplay(d);
        os::endUserWaits();
    });
    EXPECT_FALSE(FileOps::showMessageBox(FileOps::MessageKind::YesNoQuestion, "Warning!", "Replace it?", frame));
    user.join();
    os::resumeUserWaits();
    frame->forget();
    ASSERT_TRUE(shown) << "no question box was shown";
    EXPECT_EQ(shownFor, editor) << "the question box is transient for " << shownFor << ", the editor's window is " << editor;
}
