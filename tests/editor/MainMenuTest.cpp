// The top bar's main menu and context menu: their entries, check marks and what each entry does.
#include "TopBarRig.h"
#include "core/ParameterIndexes.h"

#include "core/ParameterInfo.h"
#include "core/UIMessages.h"

using namespace edtest;

namespace {

// Flattens one menu level into a list that can be compared whole. Separators become "-" and keep
// their place, and spaces become underscores, so "GUI Options" reads "GUI_Options". A null menu
// gives an empty list, which turns a submenu that was not found into a failed comparison instead
// of a crash.
std::vector<std::string> titles(const COptionMenu* menu) {
    std::vector<std::string> t;
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i) {
        CMenuItem* e = menu->getEntry(i);
        std::string s = e->isSeparator() ? "-" : e->getTitle();
        for (char& c : s) if (c == ' ') c = '_';
        t.push_back(s);
    }
    return t;
}

// Separators take a place here as well, so a position in the result is the same entry number that
// choose() takes.
std::vector<bool> checks(const COptionMenu* menu) {
    std::vector<bool> c;
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i) c.push_back(menu->getEntry(i)->isChecked());
    return c;
}

}  // namespace

TEST(MainMenu, EntriesAndSubmenus) {
    TopBarRig rig;
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    // The order matters beyond this test: the command tests below pick entries by number with
    // separators counted, such as 3 for Preferences, 5 for the MIDI reset and 9 for Undo.
    const std::vector<std::string> top = {"About", "Check_for_Update", "Zelvo_Web_Site", "Preferences", "-", "Reset_MIDI_Learn_Table", "-",
                                          "GUI_Options", "-", "Undo", "-", "Click_Removal"};
    EXPECT_EQ(titles(main), top);
    const std::vector<std::string> options = {"Original_Theme", "Dark_Theme", "Legacy_Theme", "Light_Gray_Theme", "Navy_Gray_Theme", "-",
                                              "Hide_Performance_Section", "Show_Performance_Section", "-", "200%", "150%", "100%"};
    EXPECT_EQ(titles(TopBarRig::submenu(main, CmnGUI::kGuiOptionsTag)), options);
    EXPECT_EQ(titles(TopBarRig::submenu(main, CmnGUI::kClickRemovalTag)), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(main->getNbItemsPerColumn(), 32);

    COptionMenu* context = rig.bar->getContextMenu();
    EXPECT_EQ(titles(context), (std::vector<std::string>{"GUI_Scale", "-", "Stuck_Notes_Off"}));
    // The context menu uses the same tag for its scale submenu, so the result depends on which
    // menu the search starts from.
    EXPECT_EQ(titles(TopBarRig::submenu(context, CmnGUI::kGuiOptionsTag)), (std::vector<std::string>{"200%", "150%", "100%"}));
    EXPECT_EQ(context->getNbItemsPerColumn(), 8);
}

TEST(MainMenu, CheckMarksAtConstruction) {
    // Without a chunk the section's own scale and theme stand for the stored ones.
    TopBarRig rig(2, 3);
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    // Twelve places: five themes, a separator, two performance entries, a separator and three
    // scales. Places 5 and 8 are the separators and stay false.
    std::vector<bool> want(12, false);
    want[3] = true;   // theme 3
    want[6] = true;   // performance section hidden
    want[10] = true;  // 150 %
    EXPECT_EQ(checks(TopBarRig::submenu(main, CmnGUI::kGuiOptionsTag)), want);
    EXPECT_EQ(checks(TopBarRig::submenu(rig.bar->getContextMenu(), CmnGUI::kGuiOptionsTag)), (std::vector<bool>{false, true, false}));
    // The expected mark is taken from the parameter bank, so the test holds whichever default is
    // set there. The value is cut to a whole number first: 0.9 would count as Off, 1 as On.
    const float antiClick = float(rig.bank.getParameterInfo(CmnGUI::kAntiClickParameter)->value);
    EXPECT_EQ(checks(TopBarRig::submenu(main, CmnGUI::kClickRemovalTag)),
              (std::vector<bool>{!(int(antiClick) > 0), int(antiClick) > 0}));
}

TEST(MainMenu, GuiOptionsPostEditorMessages) {
    struct Case { int32_t entry; int32_t type; float value; };
    // Themes post their own entry number, but scales run against the menu order: the value is 12 -
    // entry, so entry 9 (200%) posts 3 and entry 11 (100%) posts 1.
    const Case cases[] = {
        {0, ToUIType::ThemeChanged, 0.f},
        {1, ToUIType::ThemeChanged, 1.f},
        {4, ToUIType::ThemeChanged, 4.f},
        {6, ToUIType::PerfPanelShown, 0.f},
        {7, ToUIType::PerfPanelShown, 1.f},
        {9, ToUIType::ScaleChanged, 3.f},
        {10, ToUIType::ScaleChanged, 2.f},
        {11, ToUIType::ScaleChanged, 1.f},
    };
    TopBarRig rig;
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    COptionMenu* options = TopBarRig::submenu(main, CmnGUI::kGuiOptionsTag);
    for (const Case& c : cases) {
        // Emptied for each case, so the count of 1 below proves that a choice posts exactly one
        // message.
        rig.effect.toEditor.clear();
        TopBarRig::choose(main, options, c.entry);
        ASSERT_EQ(rig.effect.toEditor.size(), 1u) << "entry " << c.entry;
        EXPECT_EQ(rig.effect.toEditor[0].type, c.type) << "entry " << c.entry;
        EXPECT_EQ(rig.effect.toEditor[0].value, c.value) << "entry " << c.entry;
    }
    // Separators do nothing; choosing the checked "Hide" again still posts.
    rig.effect.toEditor.clear();
    TopBarRig::choose(main, options, 5);
    TopBarRig::choose(main, options, 8);
    EXPECT_TRUE(rig.effect.toEditor.empty());
    TopBarRig::choose(main, options, 6);
    ASSERT_EQ(rig.effect.toEditor.size(), 1u);
    EXPECT_EQ(rig.effect.toEditor[0].value, 0.f);
}

TEST(MainMenu, ClickRemovalSetsItsParameterAndFollowsIt) {
    TopBarRig rig;
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    COptionMenu* click = TopBarRig::submenu(main, CmnGUI::kClickRemovalTag);
    TopBarRig::choose(main, click, 1);
    EXPECT_EQ(rig.effect.setParameters.back(), (std::pair<int32_t, float>{P::anticlick, 1.f}));
    EXPECT_EQ(checks(click), (std::vector<bool>{false, true}));
    TopBarRig::choose(main, click, 0);
    EXPECT_EQ(rig.effect.setParameters.back(), (std::pair<int32_t, float>{P::anticlick, 0.f}));
    // The other direction: a change from outside has to move the check mark without any choice in
    // the menu.
    rig.bar->parameterChanged(P::anticlick, 1.f);
    EXPECT_EQ(checks(click), (std::vector<bool>{false, true}));
    rig.bar->parameterChanged(P::anticlick, 0.f);
    EXPECT_EQ(checks(click), (std::vector<bool>{true, false}));
}

TEST(MainMenu, CommandsPublishTheirEvents) {
    TopBarRig rig;
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    // The menu is passed twice because the entry sits at the top level; for a submenu entry the
    // second argument is the submenu.
    TopBarRig::choose(main, main, 0);  // About
    ASSERT_EQ(rig.log.entries.size(), 1u);
    EXPECT_EQ(rig.log.entries[0].type, EventIds::ShowMessageDialog);
    EXPECT_NE(rig.log.entries[0].text.find(". Version: 1.5.21-x64 (build 5399)."), std::string::npos) << rig.log.entries[0].text;

    rig.log.entries.clear();
    TopBarRig::choose(main, main, 1);  // Check for update
    // The list is compared in order: the check is requested first, then the dialog's buttons are
    // set.
    EXPECT_EQ(rig.log.types(), (std::vector<int32_t>{EventIds::CheckForUpdate, EventIds::UpdateDialogButtons}));
    EXPECT_EQ(rig.log.entries[1].buttons, 2);

    rig.log.entries.clear();
    TopBarRig::choose(main, main, 3);  // Preferences
    EXPECT_EQ(rig.log.types(), (std::vector<int32_t>{EventIds::ShowConfigDialog}));

    rig.log.entries.clear();
    TopBarRig::choose(main, main, 9);  // Undo
    // Undo is a direct call on the effect, so unlike the other commands here it leaves the event
    // log empty.
    EXPECT_EQ(rig.effect.calls.back(), "undo");
    EXPECT_TRUE(rig.log.entries.empty());
}

TEST(MainMenu, MidiMapResetOnlyAfterYes) {
    TopBarRig rig;
    MidiLearnTable& table = rig.effect.learn;
    // 57 is a recognisable entry and learn mode is on, so both a reset and an unwanted change can
    // be seen afterwards.
    table.setEntry(20, 57);
    table.setLearnMode(true);
    COptionMenu* main = rig.bar->getOptionMenu(CmnGUI::kMainMenu);
    TopBarRig::choose(main, main, 5);  // Reset MIDI Learn Table
    ASSERT_EQ(rig.log.entries.size(), 1u);
    EXPECT_EQ(rig.log.entries[0].type, EventIds::ShowMessageDialog);
    EXPECT_EQ(rig.log.entries[0].text, "Do you really want to reset MIDI map?");
    // The answer arrives later as a separate event, and this id is what ties it to the question.
    EXPECT_EQ(rig.log.entries[0].dialogId, 7);
    EXPECT_EQ(rig.log.entries[0].buttons, 20);

    // "No" for this dialog and "yes" for another leave the table alone.
    for (auto [result, id] : {std::pair{3, 7}, std::pair{2, 6}}) {
        // Each pair gets one half right: {3, 7} is the right dialog with another result, {2, 6}
        // the right result for another dialog. The reset needs 2 and 7 together.
        MessageDialogCloseResultEvent closed(result, id);
        rig.effect.bus.publish(&closed);
        EXPECT_EQ(table.getEntry(20), 57);
        EXPECT_TRUE(table.isLearnMode());
    }
    MessageDialogCloseResultEvent yes(2, 7);
    rig.effect.bus.publish(&yes);
    // Compared with the old entry, not with a fixed default, so the test doesn't depend on what
    // the reset table contains. Learn mode and the pending target have to be cleared too.
    EXPECT_NE(table.getEntry(20), 57);
    EXPECT_FALSE(table.isLearnMode());
    EXPECT_EQ(table.getPendingTarget(), MidiLearnTable::kNone);
    EXPECT_EQ(rig.log.types().back(), EventIds::OnResetMidiMap);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(testing::TempDir()) / "topbar_midimap.bin"));
}

TEST(ContextMenu, ScaleAndStuckNotes) {
    TopBarRig rig;
    COptionMenu* context = rig.bar->getContextMenu();
    COptionMenu* scales = TopBarRig::submenu(context, CmnGUI::kGuiOptionsTag);
    for (int32_t i = 0; i < 3; ++i) {
        rig.effect.toEditor.clear();
        TopBarRig::choose(context, scales, i);
        ASSERT_EQ(rig.effect.toEditor.size(), 1u);
        EXPECT_EQ(rig.effect.toEditor[0].type, ToUIType::ScaleChanged);
        // The largest scale is listed first: entry 0 gives 3, entry 2 gives 1.
        EXPECT_EQ(rig.effect.toEditor[0].value, float(3 - i));
    }
    // Scale changes concern the editor alone. Stuck Notes Off goes the other way, as a message to
    // the plugin.
    EXPECT_TRUE(rig.effect.toPlugin.empty());
    TopBarRig::choose(context, context, 2);
    ASSERT_EQ(rig.effect.toPlugin.size(), 1u);
    EXPECT_EQ(rig.effect.toPlugin[0].type, FromUIType::ResetVoices);
    EXPECT_TRUE(rig.effect.setParameters.empty()) << "no parameter changes";
    // Choosing a command must not leave a check mark on it.
    EXPECT_EQ(checks(context), (std::vector<bool>{false, false, false}));
}
