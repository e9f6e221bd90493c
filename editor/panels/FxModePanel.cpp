/*
 * Keeps a menu, a knob laid over its display and a text display in step on one value, the mode in
 * thousandths. A move of the menu or knob goes through modeControlChanged, which shows the value
 * and then stores it; other controls fall through to the row table. Changes arriving by
 * parameterChanged are shown without being stored again.
 */
#include "editor/panels/FxModePanel.h"

#include <algorithm>

#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"
#include "storage/Bank.h"

FxModePanel::FxModePanel(EffectBase* effect, int32_t sectionId, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background,
                         const Row* rows, size_t rowCount, const ModeMenu& m)
    : TablePanel(effect, sectionId, first, rect, frame, background, rows, rowCount), mode(m) {
    addDisplayedMenu(kMenuBitmap, mode.spec, mode.menuX, kMenuY, mode.menuTag, mode.itemsPerColumn);
    // The knob covers 0..1 over the N modes, so its default is the mode's default so scaled.
    Bank* bank = getBank();
    // Inverse of the scaling in modeControlChanged: with 8 entries a default of 0.004 gives 4 / 8
    // = 0.5. The cap keeps the knob within 0..1, and without a bank it starts at 0.
    float knobDefault = bank ? std::min(1.f, bank->getDefaultValue(first) * 1000.f / float(mode.entries)) : 0.f;
    addKnob(kKnobBitmap, 1, mode.knobX, kMenuY, mode.knobTag, first, knobDefault);
    addSymbolDisplay(kGlyphBitmap, kDisplayCells, mode.menuX + 5, kDisplayY, mode.displayTag);
}

bool FxModePanel::modeControlChanged(CControl* control) {
    float value;
    if (control->getTag() == mode.knobTag && control == getKnob(mode.knobTag)) value = float(mode.entries) * control->getValue() * 0.001f;
    else if (control->getTag() == mode.menuTag && control == getOptionMenu(mode.menuTag)) value = menuValueOfTag(mode.menuTag);
    else return false;
    showMode(value, true);
    store(firstParameter, value);
    return true;
}

void FxModePanel::showMode(float value, bool redraw) {
    showOptionOnDisplay(mode.menuTag, mode.knobTag, mode.displayTag, value, -1, -1, nullptr, redraw);
}

void FxModePanel::valueChanged(CDrawContext*, CControl* control) {
    if (!control || modeControlChanged(control)) return;
    storeFromTable(control);
}

void FxModePanel::parameterChanged(int32_t index, float value) {
    int32_t offset = index - firstParameter;
    if (offset == 0) showMode(value, false);
    else showFromTable(offset, value);
}
