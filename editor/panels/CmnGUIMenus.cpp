// The top bar's main menu and context menu: editor-wide settings (scale, theme, performance
// panel, click removal) and commands. Settings that change the editor's look go to the editor's
// own queue, so it rebuilds on its next idle tick.
#include <string>

#include "core/DialogEvents.h"
#include "core/MidiLearnTable.h"
#include "core/PresetEvents.h"
#include "core/ProgramConstants.h"
#include "core/UIMessages.h"
#include "editor/OpenWithDesktop.h"
#include "editor/panels/CmnGUI.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "core/ParameterInfo.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"

namespace {

// Positions and titles both matter. onMainMenu picks the GUI_Options entries by index, with
// separators counted: themes 0 to 4, performance 6 and 7, scales 9 to 11. The top-level commands
// it picks by title, so a renamed command needs the same change there.
constexpr const char* kMainMenuText =
    "About Check_for_Update Zelvo_Web_Site Preferences - Reset_MIDI_Learn_Table - #GUI_Options Original_Theme Dark_Theme Legacy_Theme "
    "Light_Gray_Theme Navy_Gray_Theme - Hide_Performance_Section Show_Performance_Section - 200% 150% 100% @- Undo - "
    "#Click_Removal Off On @";
// The scales sit at 0 to 2 here, without the themes in front, so the scale index is 3 minus the
// position, against 12 minus the position in the main menu. For 150% that is 3 - 1 and 12 - 10,
// both 2.
constexpr const char* kContextMenuText = "#GUI_Scale 200% 150% 100% @- Stuck_Notes_Off ";

// Product configuration.
constexpr const char* kWebSite = "https://www.zelvo-synth.example/";
constexpr const char* kMaker = "Tovlin Sound";
constexpr const char* kProduct = "Zelvo";
constexpr const char* kNotice = "\nCopyright Tovlin Sound. All rights reserved.";
constexpr const char* kResetMidiMapQuestion = "Do you really want to reset MIDI map?";
constexpr int32_t kDialogResultYes = 2;
// Must equal the number of theme entries that open the GUI_Options submenu; their positions serve
// as theme ids.
constexpr int32_t kThemeCount = 5;

// Entries of the "GUI_Options" submenu, separators counted.
constexpr int32_t kHidePerformance = 6, kShowPerformance = 7, kScale200 = 9, kScale100 = 11;

// Menu titles as the menu holds them, blanks and underscores alike.
std::string plain(std::string title) {
    for (char& c : title) if (c == '_') c = ' ';
    return title;
}

// The submenus of menu in order, tagged with tags.
void tagSubmenus(COptionMenu* menu, std::initializer_list<int32_t> tags) {
    auto tag = tags.begin();
    // Entries without a submenu are passed over and use up no tag. A null menu or a list of tags
    // that runs out ends the loop.
    for (int32_t i = 0; menu && i < menu->getNbEntries() && tag != tags.end(); ++i) {
        if (COptionMenu* sub = menu->getEntry(i)->getSubmenu()) sub->setTag(*tag++);
    }
}

COptionMenu* submenuOf(COptionMenu* menu, int32_t tag) {
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i) {
        if (COptionMenu* sub = menu->getEntry(i)->getSubmenu(); sub && sub->getTag() == tag) return sub;
    }
    // Null covers both a missing menu and an unknown tag, so callers hand the result on or test
    // it.
    return nullptr;
}

}  // namespace

void CmnGUI::setupMenus() {
    COptionMenu* main = addOptionMenuFromSpec(707, kMainMenuText, 247, 13, kMainMenu, 32, false);
    tagSubmenus(main, {kGuiOptionsTag, kClickRemovalTag});
    contextMenu = addOptionMenuFromSpec(-1, kContextMenuText, 0, 0, kContextMenu, 8, true);
    if (contextMenu) {
        // Kept by the top bar, outside its container: it only pops up at the pointer.
        contextMenu->remember();
        // Removing the view gives up the container's reference, so the remember above has to come
        // first. With the map entry erased as well, the menu is reached through the contextMenu
        // member and not through getOptionMenu.
        removeView(contextMenu, true);
        optionMenus.erase(kContextMenu);
        tagSubmenus(contextMenu, {kGuiOptionsTag});
    }

    Bank* bank = getBank();
    const ParameterInfo* antiClick = bank ? bank->getParameterInfo(kAntiClickParameter) : nullptr;
    checkMenuEntry(submenuOf(main, kClickRemovalTag), antiClick && int32_t(float(antiClick->value)) > 0 ? 1 : 0);

    Chunk* chunk = getChunk();
    // Settings stored in the chunk win; without a chunk the ticks follow what the editor shows
    // now, with the performance section taken as hidden.
    const int32_t scaleIdx = chunk ? chunk->getGuiScale() : getScaleIndex();
    const int32_t perf = chunk ? chunk->isPerfPanelShown() : 0;
    const int32_t themeId = chunk ? chunk->getThemeId() : getSectionTheme();
    if (COptionMenu* options = submenuOf(main, kGuiOptionsTag)) {
        for (int32_t i = 0; i < options->getNbEntries(); ++i) {
            CMenuItem* e = options->getEntry(i);
            // Three independent groups share one submenu, each with its own tick. With scale index
            // 1, a shown performance section and theme 2, the ticks land on 11 (100%), 7 and 2.
            e->setChecked(i == 12 - scaleIdx || i == kHidePerformance + perf || i == themeId);
            if (i < kThemeCount) e->setEnabled(isThemeAvailable(i));
        }
    }
    checkMenuEntry(submenuOf(contextMenu, kGuiOptionsTag), 3 - scaleIdx);
}

void CmnGUI::onMainMenu() {
    COptionMenu* main = getOptionMenu(kMainMenu);
    if (!main) return;
    int32_t index = -1;
    // Returns the menu that holds the chosen entry and sets index to the position within it, so
    // the same index means different things for the main menu and for each submenu.
    COptionMenu* chosen = main->getLastItemMenu(index);
    if (!chosen || index < 0) return;

    if (chosen->getTag() == kGuiOptionsTag && chosen != main) {
        // Each group's position is turned into the value the editor expects: 7 becomes performance
        // 1, and 10 becomes scale 2. Positions 5 and 8 are separators and send nothing.
        ToUIMessage m{0, 0, 0.f};
        if (index < kThemeCount) m = {ToUIType::ThemeChanged, 0, float(index)};
        else if (index == kHidePerformance || index == kShowPerformance) m = {ToUIType::PerfPanelShown, 0, float(index - kHidePerformance)};
        else if (index >= kScale200 && index <= kScale100) m = {ToUIType::ScaleChanged, 0, float(12 - index)};
        else return;  // a separator
        sendToEditor(m);
        return;
    }
    if (chosen->getTag() == kClickRemovalTag && chosen != main) {
        checkMenuEntry(chosen, index);
        setParameter(kAntiClickParameter, index == 1 ? 1.f : 0.f);
        return;
    }
    CMenuItem* entry = chosen->getEntry(index);
    if (!entry) return;
    // Normalised first, so the comparisons below hold whether the menu keeps its underscores or
    // shows blanks.
    const std::string title = plain(entry->getTitle());
    EventBus* bus = getEventBus();
    if (title == "About") {
        if (!bus) return;
        ShowMessageOkDialogEvent e(std::string(kMaker) + " " + kProduct + ". Version: " + programVersion + "-x64 (build " + buildNumber +
                                   ")." + kNotice);
        bus->publish(&e);
    } else if (title == "Check for Update") {
        if (!bus) return;
        CheckForUpdateEvent check;
        bus->publish(&check);
        UpdateDialogButtonsEvent buttons(2);
        bus->publish(&buttons);
    } else if (title == "Zelvo Web Site") {
        openWithDesktop(bus, kWebSite, "The page");
    } else if (title == "Preferences") {
        // The settings box has no other way in while the preset browser is not built.
        if (!bus) return;
        ShowConfigDialogEvent e;
        bus->publish(&e);
    } else if (title == "Reset MIDI Learn Table") {
        if (!bus) return;
        // Static because the event takes the address of the text, which thus stays valid after
        // this method returns. The answer comes back through process and is recognised in
        // onDialogClosed by the dialog id.
        static const std::string question = kResetMidiMapQuestion;
        ShowMessageYesNoDialogEvent e(&question, DialogButtons::YesNoSet, kResetMidiMapDialogId, std::string(), this);
        bus->publish(&e);
    } else if (title == "Undo") {
        undo();
        // An undo can touch controls in other sections too, so the whole frame is redrawn.
        if (CFrame* f = getFrame()) f->invalid();
    }
}

void CmnGUI::onContextMenu() {
    if (!contextMenu) return;
    int32_t index = -1;
    COptionMenu* chosen = contextMenu->getLastItemMenu(index);
    if (chosen && index >= 0) {
        // A choice from the submenu is a scale; a choice on the top level is taken as the command
        // to reset the voices.
        if (chosen != contextMenu && chosen->getTag() == kGuiOptionsTag) sendToEditor({ToUIType::ScaleChanged, 0, float(3 - index)});
        else sendToPlugin({FromUIType::ResetVoices, 0, 0.0});
    }
    // Index -1 matches no entry, so the command just used keeps no tick.
    checkMenuEntry(contextMenu, -1);
}

void CmnGUI::onDialogClosed(IEvent* event) {
    // The cast relies on process having checked the event type. Results of other dialogs arrive
    // here too, hence the test of the id before anything is reset.
    auto* result = static_cast<MessageDialogCloseResultEvent*>(event);
    if (result->dialogId != kResetMidiMapDialogId || result->result != kDialogResultYes) return;
    if (MidiLearnTable* table = getMidiLearnTable()) {
        // Learning stops and the waiting target goes before the table is cleared, so nothing new
        // is learned into it. The save comes last and stores the cleared table.
        table->setLearnMode(false);
        table->setPendingTarget(MidiLearnTable::kNone);
        table->reset();
        table->save();
    }
    // Learn mode was ended here and not by its button, so the button has to be brought into line.
    switchLearnButtonOff();
    if (EventBus* bus = getEventBus()) {
        OnResetMidiMapEvent e;
        bus->publish(&e);
    }
}
