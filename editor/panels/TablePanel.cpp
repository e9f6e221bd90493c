/*
 * Builds a panel's knobs and on/off buttons from an array of rows, then uses the same rows to lead
 * from a control to its parameter and back. An edit goes from the control's tag to its row to a
 * stored parameter; an incoming value goes from offset to row to control. Both searches stop at
 * the first match, so a tag or an offset used twice in one table would hide the later row. Only a
 * pointer to the rows is kept, so the array must outlive the panel.
 */
#include "editor/panels/TablePanel.h"

#include <algorithm>

#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "storage/Bank.h"

TablePanel::TablePanel(EffectBase* effect, int32_t sectionId, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background,
                       const Row* r, size_t n)
    : Section(effect, sectionId, first, rect, frame, background), rows(r), rowCount(n) {
    for (size_t i = 0; i < rowCount; ++i) {
        const Row& row = rows[i];
        if (row.kind == Kind::Knob) addKnob(row.bitmap, row.frames, row.x, row.y, row.tag, first + row.offset);
        else addOnOffButton(row.bitmap, row.x, row.y, row.tag, CPoint(), -1, -1, first + row.offset);
    }
}

const TablePanel::Row* TablePanel::rowOfTag(int32_t tag) const {
    for (size_t i = 0; i < rowCount; ++i)
        if (rows[i].tag == tag) return &rows[i];
    return nullptr;
}

const TablePanel::Row* TablePanel::rowOfOffset(int32_t offset) const {
    for (size_t i = 0; i < rowCount; ++i)
        if (rows[i].offset == offset) return &rows[i];
    return nullptr;
}

CControl* TablePanel::controlOf(const Row& row) const {
    if (row.kind == Kind::Knob) return getKnob(row.tag);
    return getOnOffButton(row.tag);
}

bool TablePanel::storeFromTable(CControl* control) {
    const Row* row = control ? rowOfTag(control->getTag()) : nullptr;
    // The control must be the very one the row made: a panel's own control may share a tag with a
    // row, and its value must not reach that row's parameter.
    if (!row || controlOf(*row) != control) return false;
    store(firstParameter + row->offset, control->getValue());
    return true;
}

bool TablePanel::showFromTable(int32_t offset, float value) {
    const Row* row = rowOfOffset(offset);
    if (!row) return false;
    if (CControl* c = controlOf(*row)) c->setValue(value);
    return true;
}

void TablePanel::store(int32_t index, float value) {
    setParameter(index, value);
    showParameterStatus(index);
}

void TablePanel::retie(CControl* control, int32_t index, float defaultScale) {
    if (!control) return;
    control->setParameterIndex(index);
    // The cap matters for scales above 1: a bank default of 0.6 with a scale of 2 gives 1, not
    // 1.2.
    if (Bank* bank = getBank()) control->setDefaultValue(std::min(1.f, bank->getDefaultValue(index) * defaultScale));
}

COptionMenu* TablePanel::addDisplayedMenu(int32_t bitmapId, const char* spec, CCoord x, CCoord y, int32_t tag, int32_t itemsPerColumn) {
    COptionMenu* menu = addOptionMenuFromSpec(bitmapId, spec, x, y, tag, itemsPerColumn, true);
    menu->setTextVisible(false);
    return menu;
}
