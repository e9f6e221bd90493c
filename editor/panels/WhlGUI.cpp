/*
 * Sets up a panel from three table rows and adds two menus by hand, each with a symbol display for
 * its chosen entry. An edit is first compared with the two menus, which update their display and
 * store their value; other controls go through the row table. Values from outside are split the
 * same way, by parameter offset. Menu, display and parameter are paired by arithmetic, so their
 * numbers have to be changed together.
 */
#include "editor/panels/WhlGUI.h"

#include "platform/gui/COptionMenu.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - WhlGUI::kFirstParameter; }

const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::glide), K::Knob, 303, 63, 3, 46},
    {1, at(P::glide_log), K::OnOff, 420, 0, 9, 22},
    {2, at(P::drift), K::OnOff, 421, 0, 9, 198},
};

// Semitones 0 to 36.
constexpr const char* kBendRanges =
    "00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 ";

}  // namespace

WhlGUI::WhlGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : TablePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows)) {
    addDisplayedMenu(708, kBendRanges, 10, 131, kBendUpMenu, 13);
    addDisplayedMenu(708, kBendRanges, 10, 164, kBendDownMenu, 13);
    addSymbolDisplay(201, 2, 19, 135, kBendUpDisplay);
    addSymbolDisplay(201, 2, 19, 168, kBendDownDisplay);
}

Section* WhlGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new WhlGUI(effect, rect, frame, background);
}

void WhlGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    // Side 1 means menu tag 4, display tag 6 and the parameter right after the up range, so the
    // two range parameters must stay adjacent and the display tags 2 above the menu tags.
    for (int32_t side : {0, 1}) {
        int32_t tag = kBendUpMenu + side;
        if (control->getTag() != tag || control != getOptionMenu(tag)) continue;
        float value = menuValueOfTag(tag);
        showOptionOnDisplay(tag, -1, tag + 2, value, -1, -1, nullptr, true);
        store(firstParameter + kBendUp + side, value);
        return;
    }
    storeFromTable(control);
}

void WhlGUI::parameterChanged(int32_t index, float value) {
    int32_t offset = index - firstParameter;
    if (offset == kBendUp || offset == kBendDown)
        showOptionOnDisplay(kBendUpMenu + offset, -1, kBendUpDisplay + offset, value, -1, -1, nullptr, false);
    else showFromTable(offset, value);
}
