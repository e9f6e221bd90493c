// Work of the browser cut short, as a host and a system cut it: the editor's window closed by the window
// manager while a RESCAN, an archive IMPORT or an EXPORT runs, and the process that runs one of them
// ended by SIGTERM, an import also after its folder is in place and before the rescan that lists it has
// committed (there also in a workspace the user moved to another disk and linked back). Whatever ended it, a fresh editor then lists every preset file of the workspace, and no
// staging folder, temporary or import note is left once a later import or rescan has run.
//
// The moment of each end is a condition, not a time: the window is closed once the work has started
// (its progress box is up, the import has taken its files), and a child process is killed once it
// waits at the point that a preloaded library holds it at (tests/aax/hold/HoldAtPoint.cc).
#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/PresetListItem.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/kit/ZipWriter.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "support/Preload.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"
#include <X11/Xlib.h>

extern char** environ;

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildWork = "ZELVO_CUT_CHILD";  // rescan, import or export, in a child process
constexpr const char* kChildPick = "ZELVO_CUT_PICK";   // the file the child's file chooser answers
constexpr const char* kChildFolder = "ZELVO_CUT_FOLDER";
constexpr const char* kImportedFolder = "Sixty";  // the folder the archive comes in as
constexpr size_t kArchivePresets = 60;

// The folder of the index with that path, or a row with id -1.
FolderItem indexFolder(MetadataStorage& storage, const std::string& path) {
    std::vector<FolderItem> pending;
    storage.getChildFolders(pending, false, -1);
    while (!pending.empty()) {
        const FolderItem row = pending.back();
        pending.pop_back();
        if (row.path == path) return row;
        storage.getChildFolders(pending, false, row.id);
    }
    return FolderItem{};
}

// ---- the child: one instance of the plug-in, its editor drawn offscreen, running one piece of work ----

void runChildWork(const std::string& work) {
    // Held at its point, the child would outlive a parent killed by a timeout: it goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::getenv("ZELVO_CUT_PARENT") && std::to_string(::getppid()) != std::getenv("ZELVO_CUT_PARENT")) return;
    Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin = host.makeInstance();
    ASSERT_TRUE(plugin);
    std::unique_ptr<Zelvo_GUI> gui(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
    static_cast<AaxEditor&>(*gui).attach(plugin.get());
    static_cast<AaxEditor&>(*gui).openView(nullptr);
    for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    auto* browser = dynamic_cast<PresetManager*>(gui->getSection(PresetManager::kSectionId));
    ASSERT_NE(browser, nullptr);
    const FolderItem folder = indexFolder(*plugin->getCore()->getMetadataStorage(), std::getenv(kChildFolder));
    ASSERT_GE(folder.id, 0);
    browser->getModel()->selectedFolder = BrowserFolder::fromFolderItem(folder, false);
    const std::string pick = std::getenv(kChildPick) ? std::getenv(kChildPick) : "";
    CNewFileSelector::setRunner([pick](const CNewFileSelector&) { return std::vector<std::string>{pick}; });
    auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "zelvo_hold_arm"));
    ASSERT_NE(arm, nullptr) << "the hold library is not preloaded";
    arm();
    if (work == "rescan") browser->rescanWorkspace();
    else if (work == "import") browser->importFiles();
    else if (work == "export") browser->exportSelection(0);
    // Held at its point, the work waits there for the kill; the idle goes on as a host's would.
    for (int i = 0; i < 60000; ++i) {
        gui->TimerWakeup();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the work was not held at its point";
}

struct ChildWork : ::testing::Test {
    void TestBody() override { runChildWork(std::getenv(kChildWork)); }
};

// Registered only in a child started by the test below, so that it is no test of the suite's own.
const bool childRegistered = [] {
    if (!std::getenv(kChildWork)) return false;
    ::testing::RegisterTest("CutShortChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildWork; });
    return true;
}();

// ---- the test -----------------------------------------------------------------------------------------

enum class Work { Rescan, Import, Export };
// SigtermListing: killed once the work's files are in place, while the rescan that lists them walks them.
enum class End { WindowClosed, Sigterm, SigtermListing };

struct Case {
    const char* name;
    Work work;
    End end;
    // The workspace moved to another disk by the user and linked back under its name.
    bool linkedWorkspace = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"RescanWindowClosed", Work::Rescan, End::WindowClosed},
    {"ImportWindowClosed", Work::Import, End::WindowClosed},
    {"ExportWindowClosed", Work::Export, End::WindowClosed},
    {"RescanSigterm", Work::Rescan, End::Sigterm},
    {"ImportSigterm", Work::Import, End::Sigterm},
    {"ExportSigterm", Work::Export, End::Sigterm},
    {"ImportSigtermWhileListing", Work::Import, End::SigtermListing},
    {"ImportSigtermWhileListingInALinkedWorkspace", Work::Import, End::SigtermListing, true},
};

struct CutShortWindow : BrowserWindowRig, ::testing::WithParamInterface<Case> {
    fs::path incoming, exported, pictureKept;
    std::vector<std::string> nextPick;
    int picks = 0;

    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        incoming = scope.root() / "incoming";
        exported = scope.root() / "exported";
        fs::create_directories(incoming);
        fs::create_directories(exported);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) {
            ++picks;
            return std::exchange(nextPick, {});
        });
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        BrowserWindowRig::TearDown();
    }

    void openShowingTheBrowser() {
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickAt(gui->getSection(0)->getOnOffButton(4)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    void openOnFolder(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(openShowingTheBrowser());
        const int32_t row = folderRow(name);
        ASSERT_GE(row, 0) << name;
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == name; }));
    }
    RescanWorkspaceThread& rescan() { return browser->getOperations()->rescan(); }

    // 60 presets in a legacy preset archive, each a copy of a Pad preset under a name of its own, and
    // one broken file.
    fs::path archiveOfSixty() {
        fs::path source;
        for (const auto& entry : fs::directory_iterator(workspace / "Pad"))
            if (entry.path().extension() == ".zvp2") source = entry.path();
        const std::string bytes = readFile(source);
        kit::ZipWriter zip;
        for (size_t i = 0; i < kArchivePresets; ++i) zip.addBytes("Glass " + std::to_string(100 + i) + ".zvp2", bytes);
        // And one that no reader takes: the import leaves it out and names it in its report.
        zip.addBytes("Broken.zvp2", "{ not a preset");
        const fs::path archive = incoming / (std::string(kImportedFolder) + ".zvp.zip");
        EXPECT_TRUE(zip.write(archive.string()));
        return archive;
    }

    // 2,000 more presets in a folder of their own, listed.
    void addCollectedPresets() {
        fs::path source;
        for (const auto& entry : fs::directory_iterator(workspace / "Pad"))
            if (entry.path().extension() == ".zvp2") source = entry.path();
        const fs::path folder = workspace / "Collected";
        fs::create_directories(folder);
        for (int i = 0; i < 2000; ++i) fs::copy_file(source, folder / ("Kept " + std::to_string(i) + ".zvp2"));
        ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    }

    // The window closed as a window manager closes it, then the editor closed as the host then does.
    void closeTheWindow() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window();
        event.xclient.message_type = XInternAtom(input, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(input, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(input, window(), False, NoEventMask, &event);
        XSync(input, False);
        ASSERT_TRUE(pumpUntil([&] { return !static_cast<AaxEditor&>(*gui).isViewShown(); })) << "the window stays";
        closeEditor();
    }

    // The work run by another process of the same user and workspace, held at its point and killed there
    // by SIGTERM. holdAt: the point (see HoldAtPoint.cc).
    void runChildKilledAt(const std::string& work, const std::string& pick, const std::string& holdAt) {
        const fs::path signal = scope.root() / "held";
        const fs::path log = scope.root() / ("child-" + work + ".log");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("ZELVO_HOLD", 0) == 0 ||
                entry.rfind("ZELVO_CUT", 0) == 0 || entry.rfind("GTEST_", 0) == 0)
                continue;  // no window for the child; its own hold
            env.push_back(entry);
        }
        env.push_back(std::string(kChildWork) + "=" + work);
        env.push_back(std::string(kChildPick) + "=" + pick);
        env.push_back(std::string(kChildFolder) + "=Pad");
        env.push_back("ZELVO_CUT_PARENT=" + std::to_string(::getpid()));
        env.push_back("ZELVO_HOLD_AT=" + holdAt);
        env.push_back("ZELVO_HOLD_SIGNAL=" + signal.string());
        env.push_back("LD_PRELOAD=" + preloadAfterSanitizer(ZELVO_HOLD_AT_POINT_LIBRARY));
        int spawned = 0;
        const pid_t child = startThisProgram("CutShortChild.Run", std::move(env), log.string(), &spawned);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
        // Held at its point, or ended without reaching it (a failure, with what it printed).
        int status = 0;
        bool ended = false;
        const bool held = xtest::pumpUntil(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
            [&] {
                if (fs::exists(signal)) return true;
                ended = waitpid(child, &status, WNOHANG) == child;
                return ended;
            },
            std::chrono::seconds(300));
        if (!ended) {
            ::kill(child, SIGTERM);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(held && !ended) << "the child did not reach its point (" << holdAt << "):\n" << readFile(log);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << readFile(log);
        fs::remove(signal);
    }

    // The import's report in a box that stays until its Ok is clicked.
    // shownLater: the line that a report shown by another editor than the import's ends with.
    void expectReportNamingTheBrokenFile(bool shownLater = false) {
        const std::string named = "Failed import preset Broken into selected directory";
        const std::string later = "\nThe editor was closed before this could be shown; the imported presets are listed.";
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && box->getMessage().find(named) != std::string::npos; }))
            << "no box names the file left out: " << (box->isVisible() ? box->getMessage() : "<no box>");
        for (int pass = 0; pass < 50; ++pass) gui->TimerWakeup();
        ASSERT_TRUE(box->isVisible()) << "the report closed unanswered";
        const std::string told = box->getMessage();
        EXPECT_EQ(told.size() >= later.size() && told.compare(told.size() - later.size(), later.size(), later) == 0, shownLater)
            << told;
        // The window as the user sees it, kept beside the test's workspace for a look.
        pictureKept = scope.root() / ("report-" + std::string(GetParam().name) + ".png");
        if (const std::vector<uint32_t> pixels = picture(); !pixels.empty()) {
            const int h = int(pixels.size()) / width;
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, h);
            for (int y = 0; y < h; ++y)
                std::copy_n(pixels.begin() + ptrdiff_t(y) * width, width,
                            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s)));
            cairo_surface_mark_dirty(s);
            cairo_surface_write_to_png(s, pictureKept.c_str());
            cairo_surface_destroy(s);
        }
        if (const char* keep = std::getenv("ZELVO_KEEP_PICTURES"))  // a folder to look at them in
            fs::copy_file(pictureKept, fs::path(keep) / pictureKept.filename(), fs::copy_options::overwrite_existing);
        ASSERT_NE(box->getButton(0), nullptr);
        clickView(box->getButton(0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    }
    // The presets the index lists in the folder with that path.
    size_t presetsListedIn(const std::string& path) {
        MetadataStorage& storage = *core->getMetadataStorage();
        const FolderItem folder = indexFolder(storage, path);
        std::vector<PresetListItem> items;
        if (folder.id >= 0) storage.getPresetsOfFolder(items, folder.id, false, false, "");
        return items.size();
    }
    // Every preset file of the workspace that the index does not list (hidden folders aside).
    std::vector<std::string> unlistedFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(workspace, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && name[0] == '.') {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || it->path().extension() != ".zvp2") continue;
            const fs::path relative = fs::relative(it->path(), workspace);
            if (presetId(relative.parent_path().generic_string(), it->path().stem().string()) == "<none>")
                out.push_back(relative.generic_string());
        }
        return out;
    }
    // Staging folders, temporaries and import notes in a folder and below it: ".NAME-staging-XXXXXX",
    // ".NAME.tmp...", the "NAME.XXXXXX" a zip library writes before it renames, ".zelvo-import-note-XXXXXX".
    static std::vector<std::string> leftovers(const fs::path& root) {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const size_t dot = name.find_last_of('.');
            const bool zipTemporary = dot != std::string::npos && name.size() - dot == 7 && name.find(".zwzip.") != std::string::npos;
            if (name.find("-staging-") != std::string::npos || name.find(".tmp") != std::string::npos || zipTemporary ||
                name.find("-import-note-") != std::string::npos)
                out.push_back(fs::relative(it->path(), root).generic_string());
        }
        return out;
    }
};

TEST_P(CutShortWindow, AFreshEditorListsEveryFileAndNoStagingOrTemporaryIsLeft) {
    const Case& c = GetParam();
    const fs::path archive = archiveOfSixty();
    const fs::path output = exported / "Pad.zwzip";
    const std::string imported = std::string("Pad/") + kImportedFolder;
    if (c.linkedWorkspace) {
        const fs::path named = workspace.has_filename() ? workspace : workspace.parent_path();
        const fs::path moved = scope.root() / "disk" / named.filename();
        fs::create_directories(moved.parent_path());
        fs::rename(named, moved);
        fs::create_directory_symlink(moved, named);
    }

    if (c.end == End::WindowClosed) {
        // A workspace of a user who has collected presets: its rescan lasts long enough that the close
        // meets it under way, on a fast machine too (the verdict does not depend on it).
        ASSERT_NO_FATAL_FAILURE(addCollectedPresets());
        ASSERT_NO_FATAL_FAILURE(openOnFolder("Pad"));
        switch (c.work) {
        case Work::Rescan:
            clickView(browser->getKickButton(PresetManager::kRescanTag));
            ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && rescan().isRunning(); })) << "RESCAN showed no box";
            break;
        case Work::Import:
            nextPick = {archive.string()};
            clickView(browser->getKickButton(PresetManager::kImportTag));
            // The import took its files in that pass, and its rescan started.
            ASSERT_TRUE(pumpUntil([&] { return picks == 1; })) << "IMPORT did not ask for files";
            ASSERT_TRUE(fs::is_directory(workspace / imported));
            break;
        case Work::Export:
            // The export runs in one pass of the editor, as the export menu's choice runs it.
            nextPick = {output.string()};
            browser->exportSelection(0);
            ASSERT_EQ(picks, 1);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(closeTheWindow());
    } else {
        switch (c.work) {
        case Work::Rescan:
            ASSERT_NO_FATAL_FAILURE(runChildKilledAt("rescan", "", "walk:" + workspace.string()));
            break;
        case Work::Import:
            if (c.end == End::SigtermListing) {
                // The folder is in place and its rescan walks it: the index does not list it yet. The point
                // names the folder that the walk reads, where a link leads.
                ASSERT_NO_FATAL_FAILURE(
                    runChildKilledAt("import", archive.string(), "walk:" + (fs::canonical(workspace) / imported).string()));
                ASSERT_TRUE(fs::is_directory(workspace / imported));
                EXPECT_EQ(presetsListedIn(imported), 0u);
            } else {
                ASSERT_NO_FATAL_FAILURE(runChildKilledAt("import", archive.string(), "staging"));
            }
            break;
        case Work::Export:
            ASSERT_NO_FATAL_FAILURE(runChildKilledAt("export", output.string(), "place:" + exported.string()));
            break;
        }
    }

    // A fresh editor: every file is listed, without a rescan of the user's. An import's report, which
    // the closed editor could not show, comes up as the editor opens.
    ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
    if (c.work == Work::Import && c.end == End::WindowClosed) {
        ASSERT_NO_FATAL_FAILURE(expectReportNamingTheBrokenFile(true));
    }
    if (c.end == End::SigtermListing) {
        // The import cut short is finished by the new editor itself, off its GUI thread, behind its
        // progress box: the user waits for it and does nothing.
        ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning() && unlistedFiles().empty(); }))
            << unlistedFiles().size() << " files unlisted, e.g. " << (unlistedFiles().empty() ? "" : unlistedFiles().front());
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << box->getMessage();
    }
    clickAt(gui->getSection(0)->getOnOffButton(4)->getFrameRect().getCenter());
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    EXPECT_EQ(unlistedFiles(), std::vector<std::string>{});
    if (c.end == End::SigtermListing) {
        EXPECT_EQ(presetsListedIn(imported), kArchivePresets);
        EXPECT_EQ(leftovers(workspace), std::vector<std::string>{});
    }
    if (c.work == Work::Import && c.end != End::Sigterm) {
        // And on screen: the imported folder lists its presets.
        browser->getFolderDelegate()->addExpandedKey(":w:Pad");
        browser->rebuildFolderTree();
        ASSERT_TRUE(pumpUntil([&] { return folderRow(kImportedFolder) >= 0; })) << "the imported folder is not shown";
        ASSERT_NO_FATAL_FAILURE(openFolder(kImportedFolder, kArchivePresets));
        // The window as the user sees it, in the test's run folder for a look.
        const std::string listed = "listed-" + std::string(c.name) + ".png";
        writePng(picture(), listed);
        if (const char* keep = std::getenv("ZELVO_KEEP_PICTURES"))
            fs::copy_file(::testing::TempDir() + listed, fs::path(keep) / listed, fs::copy_options::overwrite_existing);
    }
    EXPECT_FALSE(box->isVisible()) << box->getMessage();

    // Then the work the user does next: the import again, where a kill cut it short; else a rescan.
    if (c.work == Work::Import && c.end == End::Sigterm) {
        const int32_t row = folderRow("Pad");
        ASSERT_GE(row, 0);
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == "Pad"; }));
        nextPick = {archive.string()};
        clickView(browser->getKickButton(PresetManager::kImportTag));
        ASSERT_TRUE(pumpUntil([&] { return picks == 1; })) << "IMPORT did not ask for files";
        ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning(); }));
        ASSERT_NO_FATAL_FAILURE(expectReportNamingTheBrokenFile());
    } else {
        clickView(browser->getKickButton(PresetManager::kRescanTag));
    }
    ASSERT_TRUE(pumpUntil([&] { return !rescan().isRunning() && !box->isVisible(); })) << box->getMessage();
    EXPECT_EQ(unlistedFiles(), std::vector<std::string>{});
    EXPECT_EQ(leftovers(workspace), std::vector<std::string>{});
    EXPECT_EQ(leftovers(exported), std::vector<std::string>{});
    if (c.work == Work::Export && c.end == End::WindowClosed) {
        EXPECT_TRUE(fs::is_regular_file(output));
    }
    if (c.work == Work::Import && c.end == End::Sigterm) {
        EXPECT_EQ(presetsListedIn(imported), kArchivePresets);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, CutShortWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvo::test
