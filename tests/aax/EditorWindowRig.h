#pragma once
// The editor of one instance in a real X window, for tests that use it as a user does: an X client
// with XTest for the synthetic input, a workspace holding the factory library (indexed), the editor
// opened at a GUI scale, and the clicks and coordinates those tests share. Include this header last:
// Xlib's macros would clash with the toolkit's names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestHost.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "storage/MetadataStorage.h"
#include "support/TempDir.h"
#include "tools/factorygen/FactoryLibrary.h"

#include "support/XTestServer.h"

namespace zelvo::test {

struct EditorWindowRig : ::testing::Test {
    UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin;
    std::unique_ptr<Zelvo_GUI> gui;
    Display* input = nullptr;
    CFrame* frame = nullptr;

    // The X client and the instance; the editor opens with openEditor.
    void SetUp() override {
        guitest::XServer::ensure();
        if (!guitest::XServer::isReady()) GTEST_SKIP() << "no X display: " << guitest::XServer::whyNot();
        input = guitest::XServer::openClient();
        ASSERT_NE(input, nullptr);
        if (!xtest::hasXTest(input)) GTEST_SKIP() << "the X server has no XTest extension";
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
        closeEditor();
        plugin.reset();
        if (input) XCloseDisplay(input);
    }

    // Opens the editor in a top-level window and returns once the window is on the screen and the
    // messages queued before it opened (a scale change rebuilds the sections) have been handled.
    void openEditor(int32_t guiScale) {
        plugin->getCore()->getChunk()->setGuiScale(guiScale);
        gui.reset(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
        static_cast<AaxEditor&>(*gui).attach(plugin.get());
        unsigned long topLevel = 0;
        static_cast<AaxEditor&>(*gui).openView(&topLevel);
        frame = gui->getOpenFrame();
        ASSERT_TRUE(frame && frame->getNativeWindow());
        ASSERT_TRUE(pumpUntil([&] { return xtest::isViewable(input, window()); }));
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    }
    void closeEditor() {
        if (gui) static_cast<AaxEditor&>(*gui).closeView();
        gui.reset();
        frame = nullptr;
    }

    Window window() { return Window(frame->getNativeWindow()); }
    template <class P> bool pumpUntil(P pred) { return xtest::pumpUntil([&] { gui->TimerWakeup(); }, pred); }

    // A point of the frame on the screen.
    CPoint toRoot(const CPoint& inFrame) {
        int rx, ry;
        Window child;
        XTranslateCoordinates(input, window(), DefaultRootWindow(input), int(inFrame.x), int(inFrame.y), &rx, &ry, &child);
        return CPoint(rx, ry);
    }
    // A left click at a point of the frame, sent to the server.
    void clickAt(const CPoint& inFrame) {
        const CPoint r = toRoot(inFrame);
        XTestFakeMotionEvent(input, -1, int(r.x), int(r.y), CurrentTime);
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
        XSync(input, False);
    }

    // A point of the view's parent, in frame coordinates.
    static CPoint inFrame(const CView* view, CPoint p) {
        for (const CView* v = view->getParentView(); v && v->getParentView(); v = v->getParentView())
            p.offset(v->getViewSize().left, v->getViewSize().top);
        return p;
    }
    static CRect rectInFrame(const CView* view) {
        const CRect r = view->getViewSize();
        const CPoint topLeft = inFrame(view, CPoint(r.left, r.top));
        return CRect(topLeft.x, topLeft.y, topLeft.x + r.getWidth(), topLeft.y + r.getHeight());
    }
    // The centre of a list cell in frame coordinates.
    static CPoint cellCentre(CDataBrowser* list, int32_t row, int32_t column) {
        const CRect cell = list->getCellBounds(row, column);
        const CRect area = list->getContentArea();
        return inFrame(list, CPoint(area.left + cell.getCenter().x - list->getScrollOffset().x,
                                    area.top + cell.getCenter().y - list->getScrollOffset().y));
    }
};

}  // namespace zelvo::test
