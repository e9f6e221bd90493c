/*
 * Ties the controls of one editor page to plug-in parameters through a table of rows that
 * TablePanel works from. The mode menu and its display stand outside that table, so both
 * directions deal with the mode first and leave the rest to the table. valueChanged carries a
 * control's move to the parameter, and parameterChanged brings a parameter's new value back to the
 * controls.
 */
#include "editor/panels/ChrGUI.h"

#include "platform/gui/COptionMenu.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - ChrGUI::kFirstParameter; }

// Tags 0 to 7 are taken here; the mode menu and its display follow with 8 and 9, so a new row
// needs a tag above those.
const TablePanel::Row kRows[] = {
    // tag offset kind     bitmap frames  x    y
    {0, at(P::chr_delay), K::Knob, 301, 63, 16, 24},
    {1, at(P::chr_fback), K::Knob, 302, 63, 130, 24},  // bipolar
    {2, at(P::chr_rate), K::Knob, 301, 63, 16, 89},
    {3, at(P::chr_depth), K::Knob, 301, 63, 73, 89},
    {4, at(P::chr_wide), K::Knob, 301, 63, 130, 89},
    {5, at(P::chr_hicut), K::Knob, 301, 63, 73, 154},
    {6, at(P::chr_lowcut), K::Knob, 301, 63, 16, 154},
    {7, at(P::chr_wet), K::Knob, 301, 63, 130, 154},
};

}  // namespace

ChrGUI::ChrGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : TablePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows)) {
    addDisplayedMenu(704, "01 02 03 04 05 06 J8 ", 78, 35, kModeMenu, 8);
    addSymbolDisplay(201, 2, 89, 41, kModeDisplay);
}

Section* ChrGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new ChrGUI(effect, rect, frame, background);
}

void ChrGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    // The pointer test makes sure the sender is the registered menu and not just a control with
    // the same tag.
    if (control->getTag() == kModeMenu && control == getOptionMenu(kModeMenu)) {
        float value = menuValueOfTag(kModeMenu);
        showOptionOnDisplay(kModeMenu, -1, kModeDisplay, value, -1, -1, nullptr, true);
        store(firstParameter + kModeOffset, value);
        return;
    }
    storeFromTable(control);
}

void ChrGUI::parameterChanged(int32_t index, float value) {
    int32_t offset = index - firstParameter;
    if (offset == kModeOffset) showOptionOnDisplay(kModeMenu, -1, kModeDisplay, value, -1, -1, nullptr, false);
    else showFromTable(offset, value);
}
