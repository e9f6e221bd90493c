// The shared modulation menus: every destination id once, in the order the menus show them,
// and the source list with its ids.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor/MenuText.h"
#include "editor/panels/ModulationMenus.h"
#include "platform/gui/COptionMenu.h"

TEST(ModulationMenus, DestinationListCarriesEveryIdOnce) {
    COptionMenu menu(CRect(0, 0, 10, 10), nullptr, 0);
    std::map<int, int> ids;
    MenuText::parse(&menu, ModulationMenus::kDestinationSpec, MenuText::kTopStyle, &ids);
    EXPECT_EQ(ids.size(), 230u) << "ids 0 to 229";
    EXPECT_EQ(ids.begin()->first, 0);
    EXPECT_EQ(ids.rbegin()->first, 229);
    EXPECT_EQ(ids.at(0), 0);
    EXPECT_EQ(ids.at(228), 5) << "All_Osc_Pitch follows off and the four mixer entries";
    EXPECT_EQ(ids.at(5), 6);
    EXPECT_EQ(ids.at(224), 10) << "Osc1_Wave is the fifth entry of Osc1";
    // Titles of the top level: off, separator, OscMixer, separator, All Osc Pitch, Osc1 ...
    EXPECT_EQ(menu.getEntry(0)->getTitle(), "off");
    EXPECT_EQ(menu.getEntry(2)->getTitle(), "OscMixer");
    EXPECT_EQ(menu.getEntry(4)->getTitle(), "All Osc Pitch");
    EXPECT_EQ(menu.getEntry(5)->getSubmenu()->getEntry(10)->getTitle(), "Osc1 filter input");
    int32_t slots = 0;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
        if (menu.getEntry(i)->getTitle().rfind("Slot", 0) == 0) ++slots;
    EXPECT_EQ(slots, 15);
}

TEST(ModulationMenus, SourceListCarriesIdsZeroToThirtyTwo) {
    COptionMenu menu(CRect(0, 0, 10, 10), nullptr, 0);
    std::map<int, int> ids;
    MenuText::parse(&menu, ModulationMenus::kSourceSpec, MenuText::kTopStyle, &ids);
    EXPECT_EQ(ids.size(), 33u);
    EXPECT_EQ(ids.rbegin()->first, 32);
    EXPECT_EQ(menu.getEntry(0)->getTitle(), "off");
    // The plain list shows the same titles in the same order.
    COptionMenu plain(CRect(0, 0, 10, 10), nullptr, 0);
    MenuText::parseSimple(&plain, ModulationMenus::kSourceSpecPlain);
    ASSERT_EQ(plain.getNbEntries(), menu.getNbEntries());
    for (int32_t i = 0; i < menu.getNbEntries(); ++i) EXPECT_EQ(plain.getEntry(i)->getTitle(), menu.getEntry(i)->getTitle()) << i;
}
