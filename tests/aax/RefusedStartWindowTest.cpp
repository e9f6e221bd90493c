// The browser in the real window at the user's limit of threads and processes: a RESCAN, the rescan of
// an archive IMPORT and the finishing of an import cut short whose worker thread cannot start, and an
// IMPORT whose file chooser cannot be started. Each is said in a box the user sees, the index stays as
// it was, and an import's note stays until a rescan that gets through lists its files.
//
// The stand-in of the thread limit is linked into this program (tests/support/preload/FailNthThread.cc):
// the test arms it on the editor's thread just before the click, so the start it refuses is the one the
// click makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/OnlinePresetStoreLink.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/PresetListItem.h"
#include "editor/FileOps.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "library/BrowserOperations.h"
#include "library/FileNameAsker.h"
#include "online/OnlineSettings.h"
#include "library/ImportNote.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/FileOperations.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

extern "C" void zelvo_refuse_next_thread_start();
extern "C" void zelvo_refuse_next_fork();
extern "C" void zelvo_refuse_nothing();

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefusedThread = "cannot start a thread: Resource temporarily unavailable";

// PATH for one test: `first` alone, or before the run's own; the old one comes back however the test ends.
struct SearchPath {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    SearchPath(const fs::path& first, bool alone) { setenv("PATH", (alone ? first.string() : first.string() + ":" + saved).c_str(), 1); }
    ~SearchPath() { setenv("PATH", saved.c_str(), 1); }
};

struct RefusedStartWindow : BrowserWindowRig {
    std::vector<std::string> nextPick;
    int picks = 0;

    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CNewFileSelector::setRunner([this](const CNewFileSelector&) {
            ++picks;
            return std::exchange(nextPick, {});
        });
    }
    void TearDown() override {
        zelvo_refuse_nothing();
        CNewFileSelector::setRunner(nullptr);
        BrowserWindowRig::TearDown();
    }

    RescanWorkspaceThread& rescan() { return browser->getOperations()->rescan(); }

    // The box that says `what`, as the user sees it (kept in the run's folder as `picture`), answered Ok.
    // Its whole text is returned.
    std::string boxSaying(const std::string& what, const std::string& pictureName) {
        std::string told;
        EXPECT_TRUE(pumpUntil([&] { return !rescan().isRunning() && box->isVisible() && box->getMessage().find(what) != std::string::npos; }))
            << "no box says \"" << what << "\": " << (box->isVisible() ? box->getMessage() : "<no box>");
        if (!box->isVisible()) return told;
        told = box->getMessage();
        for (int pass = 0; pass < 20; ++pass) gui->TimerWakeup();
        writePng(picture(), pictureName);
        if (const char* keep = std::getenv("ZELVO_KEEP_PICTURES"))
            fs::copy_file(screenshotPath(pictureName), fs::path(keep) / pictureName, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(box->isVisible()) << "the box closed unanswered";
        if (box->getButton(0)) clickView(box->getButton(0));
        EXPECT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
        return told;
    }

    // 12 presets and one broken file in a legacy preset archive, which comes in as the folder Twelve.
    fs::path aPadPreset() {
        fs::path source;
        for (const auto& entry : fs::directory_iterator(workspace / "Pad"))
            if (entry.path().extension() == ".zvp2") source = entry.path();
        return source;
    }
    fs::path archive() {
        const fs::path source = aPadPreset();
        kit::ZipWriter zip;
        for (int i = 0; i < 12; ++i) zip.addBytes("Glass " + std::to_string(i) + ".zvp2", readFile(source));
        zip.addBytes("Broken.zvp2", "{ not a preset");
        const fs::path path = scope.root() / "Twelve.zvp.zip";
        EXPECT_TRUE(zip.write(path.string()));
        return path;
    }
    // The presets the index lists in the folder with that path.
    size_t listedIn(const std::string& path) {
        MetadataStorage& storage = *core->getMetadataStorage();
        std::vector<FolderItem> pending;
        storage.getChildFolders(pending, false, -1);
        while (!pending.empty()) {
            const FolderItem row = pending.back();
            pending.pop_back();
            if (row.path == path) {
                std::vector<PresetListItem> items;
                storage.getPresetsOfFolder(items, row.id, false, false, "");
                return items.size();
            }
            storage.getChildFolders(pending, false, row.id);
        }
        return 0;
    }
    std::vector<std::string> importNotes() {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(workspace))
            if (entry.path().filename().string().rfind(ImportNote::kPrefix, 0) == 0) out.push_back(entry.path().filename().string());
        return out;
    }
};

TEST_F(RefusedStartWindow, ARescanWhoseThreadCannotStartSaysWhyAndLeavesTheIndex) {
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    // A preset file the index does not list yet: a rescan that ran would add it.
    fs::copy_file(aPadPreset(), workspace / "Pad" / "Unlisted.zvp2");
    zelvo_refuse_next_thread_start();
    clickView(browser->getKickButton(PresetManager::kRescanTag));
    const std::string told = boxSaying(kRefusedThread, "refused-rescan.png");
    EXPECT_EQ(box->getTitle(), "Workspace action error");
    EXPECT_EQ(presetId("Pad", "Unlisted"), "<none>") << told;
    // Once threads start again, RESCAN goes through and says nothing.
    clickView(browser->getKickButton(PresetManager::kRescanTag));
    ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning() && presetId("Pad", "Unlisted") != "<none>"; }));
    for (int pass = 0; pass < 20; ++pass) gui->TimerWakeup();
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
}

TEST_F(RefusedStartWindow, AnImportWhoseRescanCannotStartKeepsItsNoteUntilAnEditorListsIt) {
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    nextPick = {archive().string()};
    zelvo_refuse_next_thread_start();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kImportTag));
    ASSERT_TRUE(pumpUntil([&] { return picks == 1; })) << "IMPORT did not ask for files";
    std::string told = boxSaying(kRefusedThread, "refused-import-rescan.png");
    // What the import has to tell, the failure, and where the files are.
    EXPECT_NE(told.find("Failed import preset Broken into selected directory"), std::string::npos) << told;
    EXPECT_NE(told.find("The imported folders stay in the workspace folder"), std::string::npos) << told;
    EXPECT_TRUE(fs::is_directory(workspace / "Pad" / "Twelve"));
    EXPECT_EQ(listedIn("Pad/Twelve"), 0u);
    EXPECT_EQ(importNotes().size(), 1u) << "the import's note was not kept";
    closeEditor();
    EXPECT_EQ(importNotes().size(), 1u) << "the import's note went with the editor";

    // The next editor finishes the import behind its own box; its thread is refused too: said again, the
    // note kept.
    zelvo_refuse_next_thread_start();
    ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
    told = boxSaying(kRefusedThread, "refused-finishing.png");
    EXPECT_NE(told.find("Presets of an import that was cut short stay in the workspace folder"), std::string::npos) << told;
    EXPECT_EQ(listedIn("Pad/Twelve"), 0u);
    EXPECT_EQ(importNotes().size(), 1u) << "the import's note was not kept";
    closeEditor();

    // And the one after it lists the import, with nothing to say, and its note goes.
    ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
    ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning() && listedIn("Pad/Twelve") == 12u; }))
        << listedIn("Pad/Twelve") << " presets listed";
    EXPECT_EQ(importNotes(), std::vector<std::string>{});
    for (int pass = 0; pass < 20; ++pass) gui->TimerWakeup();
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
}

TEST_F(RefusedStartWindow, AFileChooserThatCannotStartIsSaidInABox) {
    // The chooser program as the editor starts it (by exec, found on PATH): a stand-in that would
    // leave a mark, were it started.
    const fs::path bin = scope.root() / "bin", ran = scope.root() / "zenity-ran";
    fs::create_directories(bin);
    writeFile(bin / "zenity", "#!/bin/sh\n: > '" + ran.string() + "'\nexit 1\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    SearchPath searchPath(bin, false);
    CNewFileSelector::setRunner(nullptr);
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    zelvo_refuse_next_fork();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kImportTag));
    boxSaying("The file chooser cannot be shown: cannot start zenity: Resource temporarily unavailable.", "refused-chooser.png");
    EXPECT_FALSE(fs::exists(ran));
}

// zenity on PATH but not to be run (its interpreter is missing): the file chooser of IMPORT and a question
// (Remove scale's, on the editor's frame) are each said in the editor's box with the cause; nothing is
// imported or deleted.
TEST_F(RefusedStartWindow, AChooserOrQuestionWhoseProgramCannotRunIsSaidInABox) {
    const fs::path bin = scope.root() / "bin", scale = scope.root() / "Just.scl";
    fs::create_directories(bin);
    writeFile(bin / "zenity", "#!/nonexistent/bash\nexit 0\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    writeFile(scale, "! Just.scl\nJust\n1\n2/1\n");
    // Alone on PATH: a program that cannot be run there is looked for further along, as the shell does.
    SearchPath searchPath(bin, true);
    CNewFileSelector::setRunner(nullptr);
    FileOps::setMessageBoxRunner(nullptr);  // the real one: zenity by exec
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kImportTag));
    boxSaying("The file chooser cannot be shown: cannot start zenity: No such file or directory.", "unrunnable-chooser.png");
    EXPECT_FALSE(FileOps().deleteFileConfirmed(scale.string(), frame));
    boxSaying(deletionQuestion(scale.string()) + "\n\nThe question cannot be shown: cannot start zenity: No such file or directory.",
              "unrunnable-question.png");
    EXPECT_TRUE(fs::exists(scale)) << "deleted unasked";
}

// Every way zenity gives no answer of the user's, for a file chooser (IMPORT's) and a question (Remove
// scale's, on the editor's frame): each is said in the editor's box with its cause, nothing is imported or
// deleted. zenity's own Cancel (exit 1) is the user's answer, and says nothing.
TEST_F(RefusedStartWindow, EveryZenityOutcomeThatIsNoAnswerIsSaidWithItsCause) {
    const fs::path bin = scope.root() / "bin", scale = scope.root() / "Just.scl", ran = scope.root() / "zenity-ran";
    writeFile(scale, "! Just.scl\nJust\n1\n2/1\n");
    const fs::perms runnable = fs::perms::owner_all, unrunnable = fs::perms::owner_read | fs::perms::owner_write;
    struct Row {
        const char* what;
        const char* body;  // of the stand-in's script; null: none on PATH
        fs::perms perms;
        std::string cause;  // empty: taken as the user's Cancel, no box
    };
    const Row rows[] = {
        {"not installed", nullptr, runnable, ""},
        {"not executable", "exit 0\n", unrunnable, "cannot start zenity: Permission denied"},
        {"ended by a signal", "kill -KILL $$\n", runnable, "zenity was ended by signal 9 (Killed)"},
        {"exits 127", "exit 127\n", runnable, "zenity failed with exit status 127"},
        {"cancelled", "exit 1\n", runnable, ""},
    };
    CNewFileSelector::setRunner(nullptr);
    FileOps::setMessageBoxRunner(nullptr);  // the real one: zenity by exec
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    // Alone on PATH: nothing else answers for the stand-in.
    SearchPath searchPath(bin, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (row.body) {
            writeFile(bin / "zenity", "#!/bin/sh\n: > '" + ran.string() + "'\n" + row.body);
            fs::permissions(bin / "zenity", row.perms);
        }
        const std::vector<std::string> before = importNotes();
        const std::string name = row.what;
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kImportTag));
        if (!row.body) {
            boxSaying(kNoDesktopDialogsText, "zenity-" + name + "-chooser.png");
        } else if (!row.cause.empty()) {
            boxSaying("The file chooser cannot be shown: " + row.cause + ".", "zenity-" + name + "-chooser.png");
        }
        EXPECT_FALSE(FileOps().deleteFileConfirmed(scale.string(), frame));
        if (!row.body) {
            boxSaying(deletionQuestion(scale.string()) + "\n\n" + kNoDesktopDialogsText, "zenity-" + name + "-question.png");
        } else if (!row.cause.empty()) {
            boxSaying(deletionQuestion(scale.string()) + "\n\nThe question cannot be shown: " + row.cause + ".",
                      "zenity-" + name + "-question.png");
        } else {
            // The user's Cancel and No: zenity ran, and nothing is said.
            idle(20);
            EXPECT_FALSE(box->isVisible()) << box->getMessage();
        }
        EXPECT_TRUE(fs::exists(scale)) << "deleted unasked";
        EXPECT_EQ(importNotes(), before);
        EXPECT_EQ(fs::exists(ran), row.body && row.perms == runnable) << "the stand-in ran where it cannot, or did not where it can";
        fs::remove(ran);
    }
}

// Save As from the save question that picking another preset asks, whose chooser gives no file (cancelled,
// or it cannot be shown): the changed sound stays loaded, as after a Save As whose file was not written.
TEST_F(RefusedStartWindow, SaveAsFromTheSaveQuestionWithNoFileChosenKeepsTheChangedSound) {
    const fs::path bin = scope.root() / "bin";
    fs::create_directories(bin);
    SearchPath searchPath(bin, true);
    CNewFileSelector::setRunner(nullptr);
    core->getConfig()->confirmSavingChanges = 1;
    ASSERT_TRUE(core->getConfig()->save());
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows().size() == 6; }));
    ASSERT_NO_FATAL_FAILURE(clickRow(browser->getTableBrowser(), 0));
    std::string loaded;
    ASSERT_TRUE(pumpUntil([&] {
        loaded = core->getBank()->getWorkingPreset(-1)->getName();
        return loaded == browser->getPresetRows()[0].name;
    }));
    gui->getSection(0)->setParameter(P::flt1_cut, 0.123f);
    ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->presetModified; }));
    const fs::path pad = workspace / "Pad";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(pad)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());

    struct Row {
        const char* what;
        const char* zenity;  // the stand-in's script
        fs::perms perms;
        std::string says;    // its box; empty: none
    };
    const Row rows[] = {
        {"cancelled", "#!/bin/sh\nexit 1\n", fs::perms::owner_all, ""},
        {"cannot be shown", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write,
         "The file chooser cannot be shown: cannot start zenity: Permission denied."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile(bin / "zenity", row.zenity);
        fs::permissions(bin / "zenity", row.perms);
        ASSERT_NO_FATAL_FAILURE(clickRow(browser->getTableBrowser(), 1));
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Extra) != 0; }))
            << "no save question";
        clickView(box->getButton(5));  // Save As
        if (!row.says.empty()) boxSaying(row.says, std::string("save-as-") + row.what + ".png");
        idle(20);
        EXPECT_FALSE(box->isVisible()) << box->getMessage();
        EXPECT_EQ(std::string(core->getBank()->getWorkingPreset(-1)->getName()), loaded) << "the picked preset was loaded over the changes";
        EXPECT_TRUE(browser->getModel()->presetModified) << "the edits were dropped";
        EXPECT_NEAR(core->getParameter(P::flt1_cut), 0.123f, 1e-4f) << "the changed knob went back";
        std::vector<std::string> now;
        for (const auto& entry : fs::directory_iterator(pad)) now.push_back(entry.path().filename().string());
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, files);
    }
}

// The store link clicked, and Open Folder in File Explorer chosen from the folder menu, where the desktop's
// opener is not installed (a minimal system) or cannot be started (the user's limit of processes): a box
// says it, with the cause. With the opener there, it gets the page or folder and nothing is said.
TEST_F(RefusedStartWindow, APageOrFolderThatCannotBeOpenedIsSaidInABox) {
    const fs::path none = scope.root() / "no-opener", bin = scope.root() / "opener", got = scope.root() / "opened";
    fs::create_directories(none);
    fs::create_directories(bin);
    writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + got.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(openBrowserOn("Pad"));
    CView* storeLink = nullptr;
    for (int32_t i = 0; i < browser->getNbViews() && !storeLink; ++i)
        storeLink = dynamic_cast<OnlinePresetStoreLink*>(browser->getView(i));
    ASSERT_NE(storeLink, nullptr) << "no store link in the browser";
    COptionMenu* folderMenu = browser->getFolderContextMenu();
    ASSERT_NE(folderMenu, nullptr);
    // As a right click on the folder's row names it before its menu opens.
    const auto openFolder = [&] {
        browser->getModel()->selectedFolderPath = (workspace / "Pad").string();
        folderMenu->setValue(0.f);
        browser->valueChanged(nullptr, folderMenu);
    };
    {
        SearchPath path(none, true);
        clickView(storeLink);
        boxSaying("The page cannot be opened: cannot start xdg-open: No such file or directory.", "no-opener-store.png");
        openFolder();
        boxSaying("The folder cannot be opened: cannot start xdg-open: No such file or directory.", "no-opener-folder.png");
    }
    SearchPath path(bin, false);
    zelvo_refuse_next_fork();
    clickView(storeLink);
    boxSaying("The page cannot be opened: cannot start xdg-open: Resource temporarily unavailable.", "refused-opener-store.png");
    zelvo_refuse_next_fork();
    openFolder();
    boxSaying("The folder cannot be opened: cannot start xdg-open: Resource temporarily unavailable.", "refused-opener-folder.png");
    EXPECT_FALSE(fs::exists(got)) << readFile(got);

    clickView(storeLink);
    openFolder();
    std::string opened;
    ASSERT_TRUE(pumpUntil([&] {
        opened = readFile(got);
        return std::count(opened.begin(), opened.end(), '\n') == 2;
    })) << opened;
    // The two openers run at once: their lines come in either order.
    EXPECT_NE(opened.find(onlineSettings().webSiteAddress), std::string::npos) << opened;
    EXPECT_NE(opened.find((workspace / "Pad").string() + "\n"), std::string::npos) << opened;
    for (int pass = 0; pass < 20; ++pass) gui->TimerWakeup();
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
}

}  // namespace
}  // namespace zelvo::test
