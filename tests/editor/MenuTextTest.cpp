// Option menus from specification strings: entries, '_', tabs, values, separators, submenus and
// the numbering through the whole menu; then the round trip between menu entries and stored
// stepped values through a section.
#include <gtest/gtest.h>

#include <string>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "editor/MenuText.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"

using namespace edtest;

namespace {

// "a|-|[S/6144: b,c]|d": entries, separators as '-', submenus with their style.
std::string describe(const COptionMenu* m, bool withStyle = true) {
    // An entry's index here counts separators, unlike the positions in a ValueMap. Only one level
    // of submenu is written out.
    std::string s;
    for (int32_t i = 0; i < m->getNbEntries(); ++i) {
        CMenuItem* it = m->getEntry(i);
        // The bar goes before every entry but the first, so an entry with an empty title shows as
        // two bars in a row.
        if (i) s += "|";
        if (it->isSeparator()) s += "-";
        else if (COptionMenu* sub = it->getSubmenu()) {
            s += "[" + it->getTitle();
            if (withStyle) s += "/" + std::to_string(sub->getMenuStyle());
            s += ":";
            // The blank comes with the first entry, so an empty submenu reads "[S/6144:]". A
            // separator and an entry titled "-" look the same here.
            for (int32_t k = 0; k < sub->getNbEntries(); ++k) s += (k ? "," : " ") + (sub->getEntry(k)->isSeparator() ? "-" : sub->getEntry(k)->getTitle());
            s += "]";
        } else s += it->getTitle();
    }
    return s;
}

// Random_Unipolar carries 30 but stands before PitchWheel's 16, so from there on value and
// position differ. The closing blank is needed, because text after the last blank is dropped.
const char* kMatrixSource =
    "off:0 - Osc1:1 Osc2:2 Osc3:3 Osc4:4 - Env1:5 Env2:6 Env3:7 Env4:8 - LFO1:9 LFO2:10 LFO3:11 LFO4:12 Velocity:13 KeyFollow:14 "
    "Random_Bipolar:15 Random_Unipolar:30 - PitchWheel:16 ModWheel:17 ";

}  // namespace

TEST(MenuText, FullGrammarBuildsEntriesAndNumbersThemThroughTheWholeMenu) {
    struct Case { const char* name; const char* spec; const char* menu; ValueMap values; };
    // '@' closes an open submenu and otherwise opens one at the start of an entry. In "@Sub x:3 @
    // z:5 " the blank after the closing '@' ends an empty entry, which takes number 1, so z gets
    // 2. A value on a submenu title gets the number that follows its entries: in "a:1 #T:9 b:2 c:3
    // @d:4 " b and c are 1 and 2, and T's 9 maps to 3, the same number as d.
    const Case cases[] = {
        {"blank ends an entry", "a b ", "a|b", {}},
        {"text after the last blank is lost", "a b", "a", {}},
        {"empty", "", "", {}},
        {"underscore is a space", "Random_Bipolar:15 ", "Random Bipolar", {{15, 0}}},
        {"values", "x:3 y:4 ", "x|y", {{3, 0}, {4, 1}}},
        {"empty value reads 0", "e: ", "e", {{0, 0}}},
        {"first entry with a value wins", "a:7 b:7 ", "a|b", {{7, 0}}},
        {"separators take no number", "off:0 - Osc1:1 - Env1:5 ", "off|-|Osc1|-|Env1", {{0, 0}, {1, 1}, {5, 2}}},
        {"tabs are skipped", "\ta:1\t \t-\t b\t:2 ", "a|-|b", {{1, 0}, {2, 1}}},
        {"hash submenu", "#Sub x:3 y:4 @- z:5 ", "[Sub/6144: x,y]|-|z", {{3, 0}, {4, 1}, {5, 2}}},
        {"at submenu", "@Sub x:3 @z:5 ", "[Sub/4096: x]|z", {{3, 0}, {5, 1}}},
        {"at submenu closed", "@Sub x:3 @ z:5 ", "[Sub/4096: x]||z", {{3, 0}, {5, 2}}},
        {"submenu title takes no number but may carry a value", "a:1 #T:9 b:2 c:3 @d:4 ", "a|[T/6144: b,c]|d",
         {{1, 0}, {2, 1}, {3, 2}, {9, 3}, {4, 3}}},
        {"submenu entries: '-' is an entry and takes a number", "#S a - b @", "[S/6144: a,-,b]", {}},
        {"'#' inside a submenu is ordinary", "#S a#b:1 @", "[S/6144: a#b]", {{1, 0}}},
        {"tabs between '@' and '#'", "#A a:1 @\t\t#B b:2 @", "[A/6144: a]|[B/6144: b]", {{1, 0}, {2, 1}}},
        {"'#' later in an entry is ordinary", "C# D ", "C#|D", {}},
        {"unclosed submenu is dropped", "a #S b c ", "a", {}},
        {"31 characters are built whole", "abcdefghijklmnopqrstuvwxyz01234 ", "abcdefghijklmnopqrstuvwxyz01234", {}},
        {"longer entries are cut, never overrun", "abcdefghijklmnopqrstuvwxyz0123456789 x ", "abcdefghijklmnopqrstuvwxyz01234|x", {}},
        {"destination menu", "off:0 - #OscMixer Osc1_Amp:1 Osc2_Amp:2 Osc3_Amp:3 Osc4_Amp:4 @- All_Osc_Pitch:228 ",
         "off|-|[OscMixer/6144: Osc1 Amp,Osc2 Amp,Osc3 Amp,Osc4 Amp]|-|All Osc Pitch", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {228, 5}}},
    };
    for (const Case& c : cases) {
        COptionMenu menu(CRect(0, 0, 10, 10), nullptr, 0, nullptr, nullptr, MenuText::kTopStyle);
        ValueMap values;
        MenuText::parse(&menu, c.spec, MenuText::kTopStyle, &values);
        EXPECT_EQ(describe(&menu), c.menu) << c.name;
        // The whole map is compared, so a value recorded by mistake fails the row just as a
        // missing one does.
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST(MenuText, MatrixSourceMenuMapsItsValuesToPositions) {
    COptionMenu menu(CRect(0, 0, 10, 10), nullptr, 0, nullptr, nullptr, MenuText::kTopStyle);
    ValueMap values;
    MenuText::parse(&menu, kMatrixSource, MenuText::kTopStyle, &values);
    // 19 entries that can be chosen, at positions 0 to 18, plus four separators.
    EXPECT_EQ(menu.getNbEntries(), 23);
    // Index 19 is position 16, as three separators stand before it.
    EXPECT_EQ(menu.getEntry(19)->getTitle(), "Random Unipolar");
    const std::pair<int, int> expect[] = {{0, 0}, {1, 1}, {4, 4}, {5, 5}, {8, 8}, {9, 9}, {12, 12}, {13, 13}, {14, 14},
                                          {15, 15}, {30, 16}, {16, 17}, {17, 18}};
    for (auto [value, position] : expect) EXPECT_EQ(values.at(value), position) << value;
    ValueMap back;
    Section::invertValueMap(values, back);
    // Position 16 leads back to 30, where a map that took positions for values would give 16.
    EXPECT_EQ(back.at(16), 30);
}

TEST(MenuText, WithoutAMapValuesAreSplitOffButNotRecorded) {
    COptionMenu menu(CRect(0, 0, 10, 10));
    // The colon and number still leave the title when there is no map to receive them;
    // parseSimple, by contrast, keeps colons as text.
    MenuText::parse(&menu, "Osc1_filter_input:14 ", MenuText::kTopStyle, nullptr);
    EXPECT_EQ(describe(&menu), "Osc1 filter input");
}

TEST(MenuText, SimpleGrammarHasNoValuesAndLongerEntries) {
    struct Case { const char* spec; const char* menu; };
    // The second row shows '@' in both roles: the first closes "Select scale", the second opens
    // "Remove scale" and the third closes it. "Import (.scl)" therefore lands in the top menu.
    const Case cases[] = {
        {"About Check_for_Update - #GUI_Options Original_Theme Dark_Theme - 200% @- Undo ",
         "About|Check for Update|-|[GUI Options/6144: Original Theme,Dark Theme,-,200%]|-|Undo"},
        {"#Select_scale @Import_(.scl) @Remove_scale @", "[Select scale/6144:]|Import (.scl)|[Remove scale/4096:]"},
        {"keeps:colons ", "keeps:colons"},
        {"\tTabs\t_too ", "Tabs too"},
        {"a_very_long_entry_that_goes_well_past_thirty_one_characters ", "a very long entry that goes well past thirty one characters"},
    };
    for (const Case& c : cases) {
        COptionMenu menu(CRect(0, 0, 10, 10));
        MenuText::parseSimple(&menu, c.spec);
        EXPECT_EQ(describe(&menu), c.menu) << c.spec;
    }
}

TEST(MenuText, SectionBuildersRegisterEvenAnEmptyMenuWithTheirStyles) {
    FakeEffect effect;
    effect.scale = 1.f;
    auto* frame = new CFrame(CRect(0, 0, 400, 300));
    auto* s = new Section(&effect, 20, 288, CRect(0, 0, 400, 300), frame, nullptr);
    frame->addView(s);
    // The tag, 4 here, is the key under which getOptionMenu finds the menu again.
    COptionMenu* empty = s->addOptionMenuFromSpec(-1, "", 0, 0, 4);
    EXPECT_EQ(s->getOptionMenu(4), empty);
    EXPECT_TRUE(s->isChild(empty));
    EXPECT_EQ(empty->getNbEntries(), 0);
    EXPECT_EQ(empty->getMenuStyle(), 4096);
    COptionMenu* checked = s->addOptionMenuFromSpec(-1, "#S a @", 0, 0, 5, 12, true);
    EXPECT_EQ(checked->getMenuStyle(), 5120);
    // The submenu starts from its parent's style, so the 1024 that the flag added to 4096 carries
    // over, and '#' adds 2048 on top: 7168.
    EXPECT_EQ(checked->getEntry(0)->getSubmenu()->getMenuStyle(), 5120 + 2048);
    EXPECT_EQ(checked->getNbItemsPerColumn(), 12);
    // Into a container other than the section.
    auto* box = new CViewContainer(CRect(0, 0, 100, 100));
    s->addView(box);
    // The box becomes the menu's parent view, but the lookup by tag stays with the section.
    COptionMenu* inBox = s->addOptionMenuFromSpec(-1, "x ", 0, 0, 6, 0, false, nullptr, box);
    EXPECT_TRUE(box->isChild(inBox));
    EXPECT_EQ(s->getOptionMenu(6), inBox);
    frame->forget();
}

// Choosing an entry stores its value / 999; a stored value shows its entry again.
TEST(MenuText, EntriesAndSteppedValuesMapBothWays) {
    FakeEffect effect;
    effect.scale = 1.f;
    effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
    // 94 frames, indexes 0 to 93, stand for the characters 32 to 125 in the way shown() below
    // reads them.
    effect.giveBitmap(201, strip(7, 11, std::vector<CColor>(94, CColor{0, 0, 0, 255})));
    auto* frame = new CFrame(CRect(0, 0, 400, 300));
    auto* s = new Section(&effect, 20, 288, CRect(0, 0, 400, 300), frame, nullptr);
    frame->addView(s);
    ValueMap valueToPosition, positionToValue;
    // The parse fills valueToPosition, so the inversion has to come after it. Storing a choice
    // uses the inverted map and showing a value uses this one.
    COptionMenu* menu = s->addOptionMenuFromSpec(-1, kMatrixSource, 0, 0, 1, 0, false, &valueToPosition);
    Section::invertValueMap(valueToPosition, positionToValue);
    CSymbolDisplay* display = s->addSymbolDisplay(201, 16, 0, 40, 2);
    auto shown = [display] {
        std::string t;
        // Turns each cell's frame index back into its character. Trailing blanks are cut
        // afterwards, since cells beyond the text would otherwise make it differ from the title.
        for (int i = 0; i < display->getCellCount(); ++i) t += char(32 + display->getCell(i)->getFrameIndex());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };

    struct Case { int32_t entry; const char* title; int value; };
    // The entry is the raw menu index, separators included. PitchWheel is entry 21, less four
    // separators position 17, and its value is 16.
    const Case cases[] = {{0, "off", 0}, {2, "Osc1", 1}, {18, "Random Bipolar", 15}, {19, "Random Unipolar", 30}, {21, "PitchWheel", 16},
                          {22, "ModWheel", 17}};
    for (const Case& c : cases) {
        // Stands in for the user's choice: popup() gets its menu and index from this handler,
        // which is replaced for each row because it refers to the row's own entry.
        COptionMenu::setPopupHandler([&c](COptionMenu* m, COptionMenu*& chosen, int32_t& index) {
            chosen = m;
            index = c.entry;
            return true;
        });
        menu->popup();
        float stored = s->menuIndexToValue(menu, &positionToValue);
        // 0.001001001 is 1/999, so value 30 is stored as about 0.03003.
        EXPECT_FLOAT_EQ(stored, float(c.value) * 0.001001001f) << c.title;
        // Multiplying by slightly more than 999 keeps the truncation from landing one step low
        // through float rounding: 15/999 * 999.99 is about 15.015, which gives 15.
        EXPECT_EQ(int(stored * 999.99f), c.value) << c.title;

        // Moves the selection back to the first entry, so the text expected below has to come from
        // the stored value and not from the choice just made.
        menu->setCurrent(0, false);
        // 1 is the menu's tag and 2 the display's, as given when they were added above.
        s->showOptionOnDisplay(1, -1, 2, stored, -1, -1, &valueToPosition, true);
        EXPECT_EQ(shown(), c.title);
    }
    // The handler is static and would outlive this test, while the last one set still refers to a
    // row of the local table.
    COptionMenu::setPopupHandler(nullptr);
    frame->forget();
}
