/*
 * Checks how an option menu turns an index into a chosen entry, how it reports a pop-up choice,
 * and where pop-ups and submenus are placed. The tree from sample() has a separator and a submenu,
 * so the two ways of counting give different results. The pop-up test installs a handler that
 * stands in for the user's choice; it is set on the class, not on one menu, so it has to be
 * cleared afterwards. The placement cases work on rectangles and sizes alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/GuiTestUtil.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/PopupPlacement.h"
#include "platform/os/Mutex.h"

using namespace guitest;

namespace {
// a, separator, submenu {b, c}, d
COptionMenu* sample(IControlListener* l = nullptr, int32_t style = 0) {
    auto* m = new COptionMenu(CRect(0, 0, 80, 20), l, 9, nullptr, nullptr, style);
    m->addEntry("a");
    m->addSeparator();
    auto* sub = new COptionMenu();
    sub->addEntry("b");
    sub->addEntry("c");
    // Top-level positions, as getEntry() takes them: a is 0, the separator 1, this entry 2 and d
    // 3.
    m->addEntry(sub, "sub");
    m->addEntry("d");
    return m;
}
}

TEST(OptionMenu, IndexWalksSubmenusWithoutCountingSeparators) {
    struct Case { int32_t index; const char* title; int32_t current; };
    // The separator passed on the way raises the target by one: b is 1 + 1 = 2, and d is 3 + 1 =
    // 4, not its top-level position 3.
    const Case cases[] = {{0, "a", 0}, {1, "b", 2}, {2, "c", 3}, {3, "d", 4}};
    for (const auto& c : cases) {
        COptionMenu* m = sample();
        char buf[COptionMenu::kTitleBufferSize] = "unchanged";
        EXPECT_TRUE(m->setCurrent(c.index, false, buf)) << c.index;
        EXPECT_STREQ(buf, c.title) << c.index;
        EXPECT_EQ(m->getCurrentIndex(), c.current) << "the raised target " << c.index;
        m->forget();
    }
}

TEST(OptionMenu, PastTheEndWithoutSubmenusChoosesTheLastEntry) {
    COptionMenu m(CRect(0, 0, 10, 10));
    m.addEntry("x");
    m.addSeparator();
    m.addEntry("y");
    char buf[32] = "";
    EXPECT_TRUE(m.setCurrent(10, false, buf));
    EXPECT_STREQ(buf, "y");
    COptionMenu empty(CRect(0, 0, 10, 10));
    // With no entries there is no last one to fall back on, so the call fails.
    EXPECT_FALSE(empty.setCurrent(0, false, buf));
}

TEST(OptionMenu, CountingSeparatorsRefusesThemAndCheckStyleChecksAlone) {
    COptionMenu* m = sample(nullptr, COptionMenu::kCheckStyle);
    // Passing true counts separators, so 1 is the separator itself and 3 is d.
    EXPECT_FALSE(m->setCurrent(1, true)) << "a separator";
    EXPECT_FALSE(m->setCurrent(9, true)) << "no such entry";
    EXPECT_TRUE(m->setCurrent(3, true));
    EXPECT_TRUE(m->getEntry(3)->isChecked());
    EXPECT_FALSE(m->getEntry(0)->isChecked());
    EXPECT_FLOAT_EQ(m->getValue(), 3.f);
    m->forget();
}

TEST(OptionMenu, LongTitlesAreCutToTheBuffer) {
    COptionMenu m(CRect(0, 0, 10, 10));
    m.addEntry(std::string(80, 'L'));
    char buf[COptionMenu::kTitleBufferSize + 8];
    // The eight extra bytes are guards: 80 letters are cut to 31 plus the terminator at index 31,
    // so index 32 must still hold '#'.
    std::memset(buf, '#', sizeof buf);
    EXPECT_TRUE(m.setCurrent(0, false, buf));
    EXPECT_EQ(std::strlen(buf), COptionMenu::kTitleBufferSize - 1);
    EXPECT_EQ(buf[COptionMenu::kTitleBufferSize], '#') << "nothing written past 32 bytes";
}

TEST(OptionMenu, PopupReportsTheChosenSubmenuEntryUnderTheLockInsideAnEdit) {
    Recorder rec;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    COptionMenu* m = sample(&rec);
    frame->addView(m);
    Mutex lock;
    m->setLock(&lock);
    // Starts as true so that the check after the click also fails if the handler never runs.
    bool lockedInHandler = true;
    COptionMenu::setPopupHandler([&](COptionMenu* menu, COptionMenu*& chosen, int32_t& index) {
        // The lock is released while the menu is shown: another thread can take it.
        std::thread t([&] { lockedInHandler = !lock.tryLock(); if (!lockedInHandler) lock.unlock(); });
        // Joined before going on, because the thread writes lockedInHandler by reference.
        t.join();
        EXPECT_TRUE(menu->isPoppedUp());
        // Together with index 1 this picks c, the entry whose onSelected is hooked below.
        chosen = menu->getEntry(2)->getSubmenu();
        index = 1;
        return true;
    });
    bool selected = false;
    m->getEntry(2)->getSubmenu()->getEntry(1)->onSelected = [&](CMenuItem*) { selected = true; };
    CPoint p(5, 5);
    frame->onMouseDown(p, CButtonState(kLButton));
    EXPECT_FALSE(lockedInHandler);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "change", "end"}));
    int32_t idx = -1;
    EXPECT_EQ(m->getLastItemMenu(idx), m->getEntry(2)->getSubmenu());
    EXPECT_EQ(idx, 1);
    EXPECT_TRUE(selected);
    EXPECT_FALSE(m->isPoppedUp());

    COptionMenu::setPopupHandler([](COptionMenu*, COptionMenu*&, int32_t&) { return false; });
    rec.log.clear();
    frame->onMouseDown(p, CButtonState(kLButton));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end"})) << "dismissed: no change";
    // The handler outlives this test unless cleared, and later menus would then be dismissed by
    // it.
    COptionMenu::setPopupHandler(nullptr);
    // Releases the frame while rec and lock, which the menu was given by address, still exist.
    frame->forget();
}

// Where a menu opens: every item inside the room it is kept in. The room is 0..1000 x 0..600.
TEST(PopupPlacement, MenusOpenWhereAllTheirItemsCanBeReached) {
    const CRect room(0, 0, 1000, 600);
    // Worked heights: 516 + 84 = 600 still fits below; 577 + 84 = 661 does not, so the menu goes
    // above at 557 - 84 = 473. Where neither side fits, it ends at the bottom edge: 600 - 400 =
    // 200.
    const struct {
        const char* what;
        CRect anchor;
        CCoord w, h;
        CPoint expected;
    } cases[] = {
        {"below a control when it fits", CRect(70, 457, 134, 477), 200, 84, CPoint(70, 477)},
        {"exactly down to the bottom edge", CRect(70, 496, 134, 516), 200, 84, CPoint(70, 516)},
        {"above a control near the bottom edge", CRect(70, 557, 134, 577), 200, 84, CPoint(70, 473)},
        {"above a point near the bottom edge", CRect(300, 590, 300, 590), 100, 64, CPoint(300, 526)},
        {"fits neither below nor above: as low as it can", CRect(10, 250, 60, 270), 100, 400, CPoint(10, 200)},
        {"taller than the room: from its top", CRect(10, 250, 60, 270), 100, 900, CPoint(10, 0)},
        {"left from the right edge", CRect(950, 100, 990, 120), 200, 84, CPoint(800, 120)},
        {"wider than the room: from its left", CRect(950, 100, 990, 120), 1200, 84, CPoint(0, 120)},
        {"into the bottom-right corner", CRect(980, 590, 980, 590), 200, 84, CPoint(800, 506)},
    };
    for (const auto& c : cases) EXPECT_EQ(placePopup(c.anchor, c.w, c.h, room), c.expected) << c.what;

    // Submenus beside their item: right of the parent, else left of it; never past the bottom.
    EXPECT_EQ(placeSubmenu(CRect(100, 50, 300, 70), 98, 150, 100, room), CPoint(301, 50));
    // On the right it would span 951 to 1101, past 1000, so it goes left of the parent: 798 - 1 -
    // 150 = 647.
    EXPECT_EQ(placeSubmenu(CRect(800, 50, 950, 70), 798, 150, 100, room), CPoint(647, 50));
    EXPECT_EQ(placeSubmenu(CRect(100, 560, 300, 580), 98, 150, 100, room), CPoint(301, 500));

    // The window holds a menu that fits in it; a bigger one gets the screen.
    const CRect screen(0, 0, 2100, 1300), window(100, 200, 1012, 735);
    EXPECT_EQ(popupRoom(window, screen, 300, 84), window);
    // The window is 535 high, too low for 600.
    EXPECT_EQ(popupRoom(window, screen, 300, 600), screen);
    // A window partly off the screen counts only with its visible part, here 200 x 100.
    EXPECT_EQ(popupRoom(CRect(1900, 1200, 2812, 1735), screen, 150, 84), CRect(1900, 1200, 2100, 1300));
}
