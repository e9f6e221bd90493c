// The editor's window as a desktop shows it, in a real X window: a right click on a row of the
// browser opens its menu at the pointer, and while a question box of the desktop holds the editor's
// thread, what another window uncovered of the editor shows the editor again, not a hole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/PresetManager.h"
#include "editor/FileOps.h"
#include "editor/Section.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/COnOffButton.h"
#include "platform/os/UserWaits.h"
#include "support/HangBound.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kTopBar = 0, kLibButton = 4;

struct DesktopWindow : BrowserWindowRig, ::testing::WithParamInterface<int32_t> {
    // LIB in the top bar opens the browser over the panels.
    void openBrowser() {
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(GetParam()));
        Section* topBar = gui->getSection(kTopBar);
        ASSERT_NE(topBar, nullptr);
        clickView(topBar->getOnOffButton(kLibButton));
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    }
    // Runs `user` on a thread of its own with a connection of its own while this thread keeps the
    // editor going (a pop-up menu or a question box holds it until the user ends them).
    template <class User> void asUser(User user) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            Display* d = guitest::XServer::openClient();
            if (d) {
                XSetErrorHandler(&xtest::ignoreVanishedWindows);
                user(d);
                XCloseDisplay(d);
            }
            done = true;
        });
        pumpUntil([&] { return done.load(); });
        t.join();
    }
};

void pressEscape(Display* d) {
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XSync(d, False);
}

}  // namespace

// A right click on a row opens the folder's menu with its top-left corner at the pointer, on a folder
// row of the tree as on a preset row of the table.
TEST_P(DesktopWindow, ARightClickOnARowOpensItsMenuAtThePointer) {
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    CDataBrowser* table = browser->getTableBrowser();
    struct Case {
        const char* what;
        CDataBrowser* list;
        int32_t row;
    };
    const Case cases[] = {
        {"the folder row of Keys", browser->getLeftBrowser(), folderRow("Keys")},
        {"the first preset row", table, 0},
        {"the last preset row", table, 5},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.row, 0) << c.what;
        const CPoint pointer = toRoot(cellCentre(c.list, c.row, 0));
        int cornerX = -1, cornerY = -1;
        bool shown = false;
        asUser([&](Display* d) {
            XTestFakeMotionEvent(d, -1, int(pointer.x), int(pointer.y), CurrentTime);
            XTestFakeButtonEvent(d, 3, True, CurrentTime);
            XTestFakeButtonEvent(d, 3, False, CurrentTime);
            XSync(d, False);
            for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !shown; ++i) {
                shown = xtest::popupShown(d, &cornerX, &cornerY);
                if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pressEscape(d);
            for (int i = 0; i < zelvo::test::kHangSeconds * 100 && xtest::popupShown(d); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        ASSERT_TRUE(shown) << c.what << ": no menu opened";
        EXPECT_EQ(cornerX, int(pointer.x)) << c.what << ": the menu's left, the pointer's";
        EXPECT_EQ(cornerY, int(pointer.y)) << c.what << ": the menu's top, the pointer's";
    }
}

// A question box the desktop shows (zenity, here a stand-in that stays up until it is ended) holds the
// editor's thread. A window opened over the editor meanwhile and closed again, as a menu just chosen
// from or another program's window is, leaves the editor's picture as it was under it.
TEST_P(DesktopWindow, WhatAWindowUncoversWhileAQuestionBoxIsUpShowsTheEditor) {
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    const fs::path bin = fs::path(::testing::TempDir()) / "zenity-standin";
    fs::create_directories(bin);
    const fs::path shown = bin / "shown";
    {
        std::ofstream script(bin / "zenity");
        script << "#!/bin/sh\n: > '" << shown.string() << "'\nexec sleep 100000\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    const std::vector<uint32_t> before = picture();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(input, window(), &a));
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    FileOps::setMessageBoxRunner(nullptr);  // the real one: zenity by exec
    const Window editor = window();
    std::vector<uint32_t> during;
    bool boxUp = false;
    std::thread user([&] {
        for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !(boxUp = fs::exists(shown)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Display* d = guitest::XServer::openClient()) {
            // A window over the middle of the editor, mapped, then taken away again.
            int rx = 0, ry = 0;
            Window child;
            XTranslateCoordinates(d, editor, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
            XSetWindowAttributes cover{};
            cover.override_redirect = True;
            cover.background_pixel = WhitePixel(d, DefaultScreen(d));
            const Window over = XCreateWindow(d, DefaultRootWindow(d), rx + a.width / 4, ry + a.height / 4, unsigned(a.width / 2),
                                              unsigned(a.height / 2), 0, CopyFromParent, InputOutput, CopyFromParent,
                                              CWOverrideRedirect | CWBackPixel, &cover);
            XMapRaised(d, over);
            XSync(d, False);
            for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !xtest::isViewable(d, over); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            XDestroyWindow(d, over);
            XSync(d, False);
            // What the window shows now, with this thread still held by the box.
            XImage* image = XGetImage(d, editor, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
            if (image) {
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x) during.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
                XDestroyImage(image);
            }
            XCloseDisplay(d);
        }
        os::endUserWaits();   // the box ends as a No
    });
    EXPECT_FALSE(FileOps::showMessageBox(FileOps::MessageKind::YesNoQuestion, "Warning!", "Replace it?", frame));
    user.join();
    os::resumeUserWaits();
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(boxUp) << "the stand-in box was not shown";
    writePng(during, "uncovered_while_a_box_is_up_" + std::to_string(GetParam()) + ".png");
    ASSERT_EQ(during.size(), before.size());
    const CRect middle(a.width / 4, a.height / 4, a.width * 3 / 4, a.height * 3 / 4);
    EXPECT_EQ(changedShare(before, during, middle), 0.0) << "what the window uncovered is not the editor: see "
                                                         << zelvo::test::screenshotPath("uncovered_while_a_box_is_up_" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopWindow, ::testing::Values(1, 3));

}  // namespace zelvo::test
