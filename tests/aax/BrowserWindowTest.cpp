// The editor in a real X window, used as a user would: LIB opens the preset browser, a click on a
// folder lists its presets and a click on a preset loads it. Drawn at each GUI scale; the window's
// own pixels are written to a PNG.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <random>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "core/PresetListItem.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "formats/aax/Zelvo_GUI.h"
#include "formats/aax/Zelvo_View.h"
#include "library/BrowserOperations.h"
#include "library/IdleWorkerBase.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/Animator.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/SiblingPatch.h"
#include "support/TestProcess.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace zelvo::test {
namespace {

struct BrowserWindow : BrowserWindowRig {
    // The editor at scale 1 with LIB clicked: the browser shown.
    void openShowingTheBrowser() {
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickAt(gui->getSection(0)->getOnOffButton(4)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    }
    Window underPointer() {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(input, DefaultRootWindow(input), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return child;
    }
    // The window's pixels as the X server shows them.
    bool capture(const std::string& path, CColor* probe = nullptr, CPoint probeAt = CPoint()) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(input, window(), &a)) return false;
        XImage* image = XGetImage(input, window(), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return false;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(pixel & 0xFFFFFF);
                if (probe && x == int(probeAt.x) && y == int(probeAt.y))
                    *probe = CColor{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255};
            }
        cairo_surface_mark_dirty(s);
        const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        XDestroyImage(image);
        return ok;
    }
};

struct BrowserWindowAtScale : BrowserWindow, ::testing::WithParamInterface<int32_t> {};

TEST_P(BrowserWindowAtScale, LibOpensTheBrowserAndAClickLoadsAPreset) {
    {
        const int32_t scale = GetParam();
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(scale));
        EXPECT_FALSE(browser->isVisible());
        COnOffButton* lib = gui->getSection(0)->getOnOffButton(4);
        ASSERT_NE(lib, nullptr);
        clickAt(lib->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }))
            << "LIB opens the browser " << underPointer() << " " << window() << " " << lib->getValue() << " at " << lib->getFrameRect().getCenter().x << ","
            << lib->getFrameRect().getCenter().y;

        // The history pane, opened by its toggle, lists the loads that follow.
        clickAt(browser->getOnOffButton(PresetManager::kHistoryTag)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->showHistory; }));

        const int32_t pads = folderRow("Pad");
        ASSERT_GE(pads, 0);
        clickRow(browser->getLeftBrowser(), pads);
        ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows().size() == 6; }));
        clickAt(cellCentre(browser->getTableBrowser(), 1, 0));
        ASSERT_TRUE(pumpUntil([&] { return std::string(plugin->getCore()->getBank()->getWorkingPreset(-1)->getName()) == "Glass Cathedral"; }));
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
        // The load joined the history, which the history list shows.
        std::vector<HistoryItem> history;
        ASSERT_FALSE(plugin->getCore()->getMetadataStorage()->getHistory(history).isError());
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].name, "Glass Cathedral");
        EXPECT_EQ(browser->getHistoryDelegate()->getRows().size(), 2u) << "a date line and the entry";

        // The arrow keys walk the table from the loaded preset (the list took the focus with the click).
        const KeyCode down = XKeysymToKeycode(input, XK_Down);
        XTestFakeKeyEvent(input, down, True, CurrentTime);
        XTestFakeKeyEvent(input, down, False, CurrentTime);
        XSync(input, False);
        ASSERT_TRUE(pumpUntil([&] { return std::string(plugin->getCore()->getBank()->getWorkingPreset(-1)->getName()) == "Morning Haze"; }));
        const KeyCode up = XKeysymToKeycode(input, XK_Up);
        XTestFakeKeyEvent(input, up, True, CurrentTime);
        XTestFakeKeyEvent(input, up, False, CurrentTime);
        XSync(input, False);
        ASSERT_TRUE(pumpUntil([&] { return std::string(plugin->getCore()->getBank()->getWorkingPreset(-1)->getName()) == "Glass Cathedral"; }));

        // A click on the preset name closes the browser, another opens it again.
        CKickButton* name = gui->getSection(0)->getKickButton(19);
        ASSERT_NE(name, nullptr);
        clickAt(name->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return !browser->isVisible(); })) << "the preset name closes the browser";
        clickAt(name->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); })) << "the preset name opens the browser";
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();

        const std::string path = zelvo::test::screenshotPath("browser_window_" + std::to_string(scale) + ".png").string();
        CColor selected;
        const CRect cell = browser->getTableBrowser()->getCellBounds(1, 0);
        CPoint probe = cellCentre(browser->getTableBrowser(), 1, 0);
        probe.x = probe.x - cell.getWidth() / 2 + 3;
        // The window shows the selected row once its last paint reached the server.
        pumpUntil([&] { return capture(path, &selected, probe) && selected.red > 150; });
        EXPECT_NEAR(selected.red, 206, 3) << path;
        EXPECT_NEAR(selected.green, 221, 3) << path;
        EXPECT_NEAR(selected.blue, 233, 3) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(GuiScales, BrowserWindowAtScale, ::testing::Values(1, 2, 3));

// A host closes a plug-in's editor and opens it again whenever its user hides and shows the window, also
// while RESCAN's progress box is up. The closed editor leaves nothing running: no animation of its box
// goes on, in the editor opened next or in another instance's, and RESCAN there shows its box and ends.
TEST_F(BrowserWindow, AnEditorClosedWhileAProgressBoxIsShownLeavesNothingRunning) {
    auto rescanShowsItsBox = [&] {
        clickAt(browser->getKickButton(PresetManager::kRescanTag)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); })) << "RESCAN showed no box";
        EXPECT_EQ(box->getDialogId(), RescanWorkspaceThread::kProgressDialog) << box->getTitle() << ": " << box->getMessage();
    };
    // The editor opened again idles while the animations step many times (stepped here, as their timer
    // would, so that no clock decides whether a step of the closed editor's box comes); then RESCAN shows
    // its box there, and the box goes when the rescan ends.
    auto openedAgainRescansToItsEnd = [&] {
        ASSERT_NO_FATAL_FAILURE(openShowingTheBrowser());
        for (int i = 0; i < 200; ++i) {
            gui->TimerWakeup();
            Animator::instance().tick(16);
        }
        ASSERT_NO_FATAL_FAILURE(rescanShowsItsBox());
        ASSERT_TRUE(pumpUntil([&] { return !browser->getOperations()->rescan().isRunning() && !box->isVisible(); }))
            << "the rescan's box stays: " << box->getMessage();
    };
    // The editor is closed, by the host, with the progress box on the screen; then opened again.
    const size_t animatedBefore = Animator::instance().running();
    ASSERT_NO_FATAL_FAILURE(openShowingTheBrowser());
    ASSERT_NO_FATAL_FAILURE(rescanShowsItsBox());
    ASSERT_EQ(box->getDialogId(), RescanWorkspaceThread::kProgressDialog);
    closeEditor();
    EXPECT_EQ(Animator::instance().running(), animatedBefore) << "an animation of the closed editor goes on";
    ASSERT_NO_FATAL_FAILURE(openedAgainRescansToItsEnd());
    EXPECT_EQ(Animator::instance().running(), animatedBefore);

    // Another instance's editor, opened once this one has closed with its box up.
    ASSERT_NO_FATAL_FAILURE(rescanShowsItsBox());
    closeEditor();
    EXPECT_EQ(Animator::instance().running(), animatedBefore) << "an animation of the closed editor goes on";
    plugin = host.makeInstance();
    ASSERT_TRUE(plugin);
    ASSERT_NO_FATAL_FAILURE(openedAgainRescansToItsEnd());
}

// What an import tells stays on screen until the user answers it: after archive imports (which end
// with a rescan whose refresh closes the progress box), after single-file imports (whose refresh runs
// ahead of the report) and after an import that stopped. The imports run through IMPORT and the file
// chooser as a user's would; every worker they leave runs, the editor idles on, and the box must
// still be shown, its text drawn in the window, until its Ok is clicked.
struct ImportReportWindow : BrowserWindow {
    std::filesystem::path in;
    std::vector<std::string> nextPick;
    int picks = 0;

    void SetUp() override {
        BrowserWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        in = scope.root() / "incoming";
        std::filesystem::create_directories(in);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) {
            ++picks;
            return std::exchange(nextPick, {});
        });
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        BrowserWindow::TearDown();
    }
    void openOnFolder(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(openShowingTheBrowser());
        const int32_t row = folderRow(name);
        ASSERT_GE(row, 0) << name;
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == name; }));
    }
    // The folder's id in the index (-1 when it is not listed) and the names of the presets it lists.
    int32_t folderId(const std::string& path) {
        std::vector<FolderItem> pending;
        core->getMetadataStorage()->getChildFolders(pending, false, -1);
        while (!pending.empty()) {
            const FolderItem row = pending.back();
            pending.pop_back();
            if (row.path == path) return row.id;
            core->getMetadataStorage()->getChildFolders(pending, false, row.id);
        }
        return -1;
    }
    std::vector<std::string> presetsIn(const std::string& path) {
        std::vector<PresetListItem> items;
        std::vector<std::string> names;
        if (const int32_t id = folderId(path); id >= 0) core->getMetadataStorage()->getPresetsOfFolder(items, id, false, false, "");
        for (const PresetListItem& item : items) names.push_back(item.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Imports the picked files through IMPORT and runs the editor's idle until every worker the import
    // left has run: the rescan is over and the browser's queue is empty.
    // queuedAhead: workers already waiting in the browser's queue when the import starts (a search
    // typed a moment before leaves one), which puts the import's own workers one idle pass later.
    void importThroughTheButton(const std::vector<std::string>& picked, int queuedAhead) {
        struct Waiting : IdleWorkerBase {
            void run() override {}
        };
        const int before = picks;
        nextPick = picked;
        for (int i = 0; i < queuedAhead; ++i) browser->enqueueIdleWorker(new Waiting);
        clickAt(browser->getKickButton(PresetManager::kImportTag)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return picks > before; })) << "IMPORT did not ask for files";
        // The import ran in that pass. A rescan's end queues its refresh and its report together; they
        // then run on consecutive passes, as when a host's idle comes after a long rescan.
        RescanWorkspaceThread& rescan = browser->getOperations()->rescan();
        if (rescan.isRunning()) rescan.wait();
        ASSERT_TRUE(pumpUntil([&] { return !rescan.isRunning() && browser->getIdleQueue().size() == 0; }))
            << "the import's workers did not all run";
    }
    // The box shows the text through a further stretch of the editor's idle passes (a close carried to
    // the next pass is handled in the first of them), and the window's pixels show it: the panel drawn
    // in the window is the panel as the editor draws it now, with the text.
    void expectReportStays(const std::string& text, const std::string& picture) {
        for (int pass = 0; pass < 50 && box->isVisible(); ++pass) gui->TimerWakeup();
        if (!box->isVisible()) {
            ADD_FAILURE() << "the report was closed unanswered: " << text;
            return;
        }
        EXPECT_EQ(box->getMessage(), text);
        ASSERT_NE(box->getButton(0), nullptr);
        EXPECT_TRUE(box->getButton(0)->isVisible()) << "no Ok: not a report";
        const CRect panel = box->getPanel()->getFrameRect();
        CRect label = box->getMessageLabel()->getViewSize();
        label.offset(panel.left, panel.top);
        const std::string path = ::testing::TempDir() + picture;
        CBitmap* drawn = nullptr;
        int differing = 0, lit = 0;  // pixels unlike the editor's drawing; text pixels in the message
        // The window shows the box once its last paint reached the server.
        pumpUntil([&] {
            if (drawn) drawn->forget();
            drawn = gui->getOpenFrame()->renderToBitmap();
            if (!capture(path)) return false;
            XImage* image = XGetImage(input, window(), int(panel.left), int(panel.top), unsigned(panel.getWidth()),
                                      unsigned(panel.getHeight()), AllPlanes, ZPixmap);
            if (!image) return false;
            differing = lit = 0;
            for (int y = 0; y < int(panel.getHeight()); ++y)
                for (int x = 0; x < int(panel.getWidth()); ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    const CColor want = drawn->getPixel(int(panel.left) + x, int(panel.top) + y);
                    const CColor got{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255};
                    if (got.red != want.red || got.green != want.green || got.blue != want.blue) ++differing;
                    const bool inLabel = label.pointInside(CPoint(panel.left + x, panel.top + y));
                    if (inLabel && got.red > 150 && got.green > 150 && got.blue > 150) ++lit;  // the light text on the dark panel
                }
            XDestroyImage(image);
            return differing == 0 && lit > 0;
        });
        if (drawn) drawn->forget();
        EXPECT_EQ(differing, 0) << "the window does not show the box as drawn: " << path;
        EXPECT_GT(lit, 40) << "no text in the box's message: " << path;
    }
    void answer() {
        if (!box->isVisible()) return;
        clickAt(box->getButton(0)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    }
};

// A listed folder replaced by a link while the editor is open (moved to another disk, or anywhere, and linked
// back): the library follows no link below its root, so IMPORT into it is refused before anything is written,
// single files and an archive alike, with a box that says why. What the link leads to, the workspace and the
// index stay as they were.
TEST_F(ImportReportWindow, AnImportIntoAFolderNowALinkIsRefusedWithABox) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(openOnFolder("Pad"));
    const std::vector<std::string> listed = presetsIn("Pad");
    ASSERT_EQ(listed.size(), 6u);
    const std::string preset = readFile(workspace / "Pad" / "Warm Blanket.zvp2");
    writeFile(in / "Good.zvp2", preset);
    kit::ZipWriter writer;
    writer.addBytes("One.zvp2", preset);
    ASSERT_TRUE(writer.write((in / "Pack.zwzip").string()));
    const fs::path disk = scope.root() / "disk";
    fs::create_directories(disk);
    fs::rename(workspace / "Pad", disk / "Pad");
    fs::create_directory_symlink(disk / "Pad", workspace / "Pad");
    const auto filesIn = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> there = filesIn(disk), here = filesIn(workspace);

    const std::string refused = "Failed import presets into selected directory\n"
                                "The folder 'Pad' is a link, which the library does not follow.";
    const struct {
        std::vector<std::string> picked;
        std::string told;
    } cases[] = {
        {{(in / "Good.zvp2").string()}, refused + "\n'Good.zvp2' was not imported."},
        {{(in / "Pack.zwzip").string()}, refused + "\n'Pack.zwzip' was not imported."},
        {{(in / "Good.zvp2").string(), (in / "Pack.zwzip").string()},
         refused + "\nNot imported: Good.zvp2, Pack.zwzip; 0 of 2 picked files were imported."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        ASSERT_NO_FATAL_FAILURE(importThroughTheButton(c.picked, 0));
        ASSERT_NO_FATAL_FAILURE(expectReportStays(c.told, "import_into_a_link_" + std::to_string(n++) + ".png"));
        ASSERT_NO_FATAL_FAILURE(answer());
        EXPECT_EQ(filesIn(disk), there);
        EXPECT_EQ(filesIn(workspace), here);
        EXPECT_EQ(presetsIn("Pad"), listed);
        EXPECT_EQ(folderId("Pad/Pack"), -1);
    }
}

TEST_F(ImportReportWindow, AReportStaysOnScreenUntilItIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(openOnFolder("Pad"));
    std::string preset;
    for (const auto& entry : std::filesystem::directory_iterator(workspace / "Pad"))
        if (preset.empty() && entry.path().extension() == ".zvp2") preset = readFile(entry.path());
    ASSERT_FALSE(preset.empty());
    std::mt19937 random(50);
    std::string noise(3000, '\0');
    for (char& c : noise) c = char(random());
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*core->getBank()->getWorkingPreset(-1), *core->getBank(), patch));
    auto zip = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        kit::ZipWriter writer;
        for (const auto& [entry, bytes] : entries) writer.addBytes(entry, bytes);
        EXPECT_TRUE(writer.write((in / name).string()));
        return (in / name).string();
    };
    const std::string goodBad = zip("GoodBad.zwzip", {{"Good.zvp2", preset}, {"Bad.zvp2", noise}});
    const std::string patches = zip("GoodBad.ovpatch.zip", {{"Good.ovpatch", patch}, {"Bad.ovpatch", noise}});
    const std::string fourBad =
        zip("FourBad.zwzip", {{"Bad1.zvp2", noise}, {"Bad2.zvp2", noise}, {"Bad3.zvp2", noise}, {"Bad4.zvp2", noise}});
    writeFile(in / "Bad.zvp2", noise);
    writeFile(in / "X.ZVP2", preset);
    writeFile(in / "After.zvp2", preset);
    writeFile(in / "Good.zvp2", preset);
    // A legacy preset one byte past what the conversion reads is passed over by name (sparse).
    writeFile(in / "Big.zvp", "");
    std::filesystem::resize_file(in / "Big.zvp", (4u << 20) + 1);
    core->getConfig()->convertLegacyOnImport = 1;
    core->getConfig()->save();

    const std::string leftOutBad = "Failed import preset Bad into selected directory";
    const std::string stopped = "Failed import presets into selected directory";
    struct Case {
        const char* what;
        std::vector<std::string> picked;
        int queuedAhead;
        std::string told;
        std::function<void()> cameIn;  // checks what the import brought into the library
    };
    const Case cases[] = {
        {"a workspace archive", {goodBad}, 0, leftOutBad,
         [&] { EXPECT_EQ(presetsIn("Pad/GoodBad"), std::vector<std::string>{"Good"}); }},
        {"the same archive again", {goodBad}, 0, leftOutBad,
         [&] { EXPECT_EQ(presetsIn("Pad/GoodBad (1)"), std::vector<std::string>{"Good"}); }},
        {"and a third time, behind a waiting worker", {goodBad}, 1, leftOutBad,
         [&] { EXPECT_EQ(presetsIn("Pad/GoodBad (2)"), std::vector<std::string>{"Good"}); }},
        {"a patch archive", {patches}, 0, leftOutBad,
         [&] { EXPECT_EQ(presetsIn("Pad/GoodBad (3)").size(), 1u); }},
        // The same import behind one and two waiting workers: a pass apart, so that in one of the two the
        // refresh and the report fall into the two passes of one idle call.
        {"single files, one passed over", {(in / "Big.zvp").string(), (in / "Good.zvp2").string()}, 1,
         "Failed import preset Big into selected directory",
         [&] { EXPECT_EQ(presetsIn("Pad").size(), 7u); }},
        {"single files, one passed over, a pass later", {(in / "Big.zvp").string(), (in / "Good.zvp2").string()}, 2,
         "Failed import preset Big into selected directory",
         [&] { EXPECT_EQ(presetsIn("Pad").size(), 8u); }},
        {"a single unreadable preset", {(in / "Bad.zvp2").string()}, 0, stopped + "\n'Bad.zvp2' was not imported.",
         [&] { EXPECT_FALSE(std::filesystem::exists(workspace / "Pad/Bad.zvp2")); }},
        {"an import that stops after an archive",
         {fourBad, (in / "X.ZVP2").string(), (in / "After.zvp2").string()}, 0,
         stopped + "\nNot imported: X.ZVP2, After.zvp2; 1 of 3 picked files were imported." +
             "\nFailed import preset Bad1 into selected directory\nFailed import preset Bad2 into selected directory"
             "\nand 2 more",
         [&] {
             EXPECT_NE(folderId("Pad/FourBad"), -1) << "the unpacked archive is not listed";
             EXPECT_FALSE(std::filesystem::exists(workspace / "Pad/After.zvp2"));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(importThroughTheButton(c.picked, c.queuedAhead));
        ASSERT_NO_FATAL_FAILURE(expectReportStays(c.told, "import_report_" + std::to_string(n++) + ".png"));
        c.cameIn();
        ASSERT_NO_FATAL_FAILURE(answer());
    }
}

}  // namespace
}  // namespace zelvo::test
