/*
 * Switches between effect pages that share one place by making the chosen one visible and hiding
 * the others, and stores the effect on/off buttons through the row table. The page choice is
 * editor state, not a parameter: it lives behind the page pointer, which names the panel's own
 * cell until attachPages swaps in the caller's. Choosing a page before that call moves the number
 * but no page.
 */
#include "editor/panels/FxSelector.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CSwitchBase.h"

namespace {

using K = TablePanel::Kind;

// The effect switches, offsets 0 to 4: shp_mute, phs_mute, chr_mute, del_mute, rev_mute.
// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - FxSelector::kFirstParameter; }

const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::shp_mute), K::OnOff, 432, 0, 2, 20},
    {1, at(P::phs_mute), K::OnOff, 432, 0, 36, 20},
    {2, at(P::chr_mute), K::OnOff, 432, 0, 70, 20},
    {3, at(P::del_mute), K::OnOff, 432, 0, 104, 20},
    {4, at(P::rev_mute), K::OnOff, 432, 0, 138, 20},
};

}  // namespace

FxSelector::FxSelector(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : TablePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows)) {
    addSwitch(104, kPageCount, 0, 0, true, kPageSwitch);
}

Section* FxSelector::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new FxSelector(effect, rect, frame, background);
}

void FxSelector::attachPages(Section** table, int32_t* cell) {
    sections = table;
    // The cell is borrowed and dereferenced on later page changes, so it must outlive this use; a
    // null one leaves the panel's own choice in force.
    if (cell) page = cell;
    pageCount = kPageCount;
    // Pages lie a quarter apart on the switch: page 3 sets 0.75, which valueChanged turns back
    // into trunc(3.7425) = 3.
    if (CHorizontalSwitch* s = getHorizontalSwitch(kPageSwitch)) s->setValue(float(*page) * 0.25f);
    CFrame* f = getFrame();
    for (int32_t i = 0; i < pageCount; ++i) {
        Section* p = sections ? sections[kFirstPage + i] : nullptr;
        if (!p) continue;
        if (f) f->addView(p);
        p->setVisible(i == *page);
    }
}

void FxSelector::showChosenPage() {
    if (!sections) return;
    for (int32_t i = 0; i < pageCount; ++i)
        if (Section* p = sections[kFirstPage + i]) p->setVisible(i == *page);
}

void FxSelector::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    if (control->getTag() == kPageSwitch && control == getHorizontalSwitch(kPageSwitch)) {
        // trunc(v x 4.99): 0, 0.25, 0.5, 0.75 and 1 are pages 0 to 4; no parameter is written.
        *page = int32_t(control->getValue() * 4.99f);
        showChosenPage();
        return;
    }
    storeFromTable(control);
}

void FxSelector::parameterChanged(int32_t index, float value) { showFromTable(index - firstParameter, value); }
