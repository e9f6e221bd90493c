#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/GuiTestUtil.h"
#include "platform/gui/COptionMenu.h"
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
    m->addEntry(sub, "sub");
    m->addEntry("d");
    return m;
}
}

TEST(OptionMenu, IndexWalksSubmenusWithoutCountingSeparators) {
    struct Case { int32_t index; const char* title; int32_t current; };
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
    EXPECT_FALSE(empty.setCurrent(0, false, buf));
}

TEST(OptionMenu, CountingSeparatorsRefusesThemAndCheckStyleChecksAlone) {
    COptionMenu* m = sample(nullptr, COptionMenu::kCheckStyle);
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
    bool lockedInHandler = true;
    COptionMenu::setPopupHandler([&](COptionMenu* menu, COptionMenu*& chosen, int32_t& index) {
        // The lock is released while the menu is shown: another thread can take it.
        std::thread t([&] { lockedInHandler = !lock.tryLock(); if (!lockedInHandler) lock.unlock(); });
        t.join();
        EXPECT_TRUE(menu->isPoppedUp());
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
    COptionMenu::setPopupHandler(nullptr);
    frame->forget();
}
