// The editor in a real X window, used as a user would: LIB opens the preset browser, a click on a
// folder lists its presets and a click on a preset loads it. Drawn at each GUI scale; the window's
// own pixels are written to a PNG.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestHost.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "editor/Section.h"
#include "formats/aax/Zelvo_GUI.h"
#include "formats/aax/Zelvo_View.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "tools/factorygen/FactoryLibrary.h"

// Last: Xlib's macros would clash with the headers above.
#include "support/XTestServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace zelvo::test {
namespace {

using guitest::XServer;

struct BrowserWindow : ::testing::Test {
    UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin;
    std::unique_ptr<Zelvo_GUI> gui;
    Display* input = nullptr;

    void SetUp() override {
        XServer::ensure();
        if (!XServer::isReady()) GTEST_SKIP() << "no X display: " << XServer::whyNot();
        input = XServer::openClient();
        ASSERT_NE(input, nullptr);
        int ev, err, major, minor;
        if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) GTEST_SKIP() << "the X server has no XTest extension";
        Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
        plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        // The user library: our factory sounds, written into the workspace and indexed.
        PluginBase* core = plugin->getCore();
        std::string error;
        ASSERT_TRUE(writeFactoryLibrary(core->getConfig()->workspaceDir, &error)) << error;
        ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    }
    void TearDown() override {
        if (gui) static_cast<AaxEditor&>(*gui).closeView();
        gui.reset();
        plugin.reset();
        if (input) XCloseDisplay(input);
    }

    void open(int32_t guiScale) {
        plugin->getCore()->getChunk()->setGuiScale(guiScale);
        gui.reset(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
        static_cast<AaxEditor&>(*gui).attach(plugin.get());
        unsigned long topLevel = 0;
        static_cast<AaxEditor&>(*gui).openView(&topLevel);
        ASSERT_TRUE(gui->getView() && gui->getView()->isAttached());
        ASSERT_TRUE(pumpUntil([&] { return viewable(); }));
        // Messages queued before the window opened (a scale change rebuilds the sections) are handled first.
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    }
    Window underPointer() {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(input, DefaultRootWindow(input), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return child;
    }
    Window window() { return Window(gui->getView()->getNativeWindow()); }
    bool viewable() { return xtest::isViewable(input, window()); }
    template <class P> bool pumpUntil(P pred) { return xtest::pumpUntil([&] { gui->TimerWakeup(); }, pred); }
    void clickAt(const CPoint& inFrame) {
        int rx, ry;
        Window child;
        XTranslateCoordinates(input, window(), DefaultRootWindow(input), int(inFrame.x), int(inFrame.y), &rx, &ry, &child);
        XTestFakeMotionEvent(input, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
        XSync(input, False);
    }
    // The centre of a list cell in frame coordinates.
    static CPoint cellCentre(CDataBrowser* list, int32_t row, int32_t column) {
        const CRect cell = list->getCellBounds(row, column);
        const CRect area = list->getContentArea();
        CPoint p(area.left + cell.getCenter().x - list->getScrollOffset().x, area.top + cell.getCenter().y - list->getScrollOffset().y);
        for (CView* v = list->getParentView(); v && v->getParentView(); v = v->getParentView()) p.offset(v->getViewSize().left, v->getViewSize().top);
        return p;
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
        open(scale);
        auto* browser = dynamic_cast<PresetManager*>(gui->getSection(PresetManager::kSectionId));
        ASSERT_NE(browser, nullptr);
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

        const auto& folders = browser->getFolderDelegate()->getRows();
        int32_t pads = -1;
        for (size_t i = 0; i < folders.size(); ++i)
            if (folders[i].name == "Pad") pads = int32_t(i);
        ASSERT_GE(pads, 0);
        clickAt(cellCentre(browser->getLeftBrowser(), pads, 0));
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

        const std::string path = ::testing::TempDir() + "browser_window_" + std::to_string(scale) + ".png";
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

}  // namespace
}  // namespace zelvo::test
