#include "editor/panels/ChrGUI.h"

#include "platform/gui/COptionMenu.h"

namespace {

using K = TablePanel::Kind;

// Offsets: 0 chr_delay, 1 chr_mode, 2 chr_fback, 3 chr_rate, 4 chr_depth, 5 chr_wide,
// 6 chr_hicut, 7 chr_lowcut, 8 chr_wet.
const TablePanel::Row kRows[] = {
    // tag offset kind     bitmap frames  x    y
    {0, 0, K::Knob, 301, 63, 16, 24},    // delay
    {1, 2, K::Knob, 302, 63, 130, 24},   // fback, bipolar
    {2, 3, K::Knob, 301, 63, 16, 89},    // rate
    {3, 4, K::Knob, 301, 63, 73, 89},    // depth
    {4, 5, K::Knob, 301, 63, 130, 89},   // wide
    {5, 6, K::Knob, 301, 63, 73, 154},   // hicut
    {6, 7, K::Knob, 301, 63, 16, 154},   // lowcut
    {7, 8, K::Knob, 301, 63, 130, 154},  // wet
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
