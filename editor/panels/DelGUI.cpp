#include "editor/panels/DelGUI.h"

#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - DelGUI::kFirstParameter; }

const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::del_timeL), K::Knob, 301, 63, 16, 24},  // timeL (stimeL while synced)
    {1, at(P::del_timeR), K::Knob, 301, 63, 130, 24},  // timeR (stimeR while synced)
    {2, at(P::del_rate), K::Knob, 301, 63, 16, 89},
    {3, at(P::del_fback), K::Knob, 301, 63, 73, 89},
    {4, at(P::del_wide), K::Knob, 302, 63, 130, 89},  // bipolar
    {5, at(P::del_modulate), K::Knob, 301, 63, 16, 154},
    {6, at(P::del_color), K::Knob, 302, 63, 73, 154},  // bipolar
    {7, at(P::del_wet), K::Knob, 301, 63, 130, 154},
    {8, at(P::del_pingpong), K::OnOff, 409, 0, 78, 21},
    {9, at(P::del_sync), K::OnOff, 407, 0, 78, 50},
};

// A synced note value index / 999 shown on the knob's 0..1 range, and back.
constexpr float kToKnob = 1000.f * 0.04761905f;
constexpr float kFromKnob = 0.001f * DelGUI::kNoteValues;

}  // namespace

DelGUI::DelGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : TablePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows)) {}

Section* DelGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new DelGUI(effect, rect, frame, background);
}

void DelGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    COnOffButton* sync = getOnOffButton(kSyncButton);
    bool synced = sync && sync->getValue() != 0.f;
    for (int32_t side : {0, 1}) {
        if (control != getKnob(kTimeKnobL + side)) continue;
        if (synced) store(firstParameter + kSyncedTimeL + side, control->getValue() * kFromKnob);
        else store(firstParameter + kTimeL + side, control->getValue());
        return;
    }
    if (control == sync) {
        rebindTimeKnobs(control->getValue(), true);
        store(firstParameter + kSync, control->getValue());
        return;
    }
    storeFromTable(control);
}

void DelGUI::parameterChanged(int32_t index, float value) {
    // Whichever of a time knob's two parameters changed last sets its position; the full refresh
    // delivers them in index order, so sync (272) comes last and settles the pair.
    int32_t offset = index - firstParameter;
    switch (offset) {
    case kSyncedTimeL:
    case kSyncedTimeR:
        if (CKnob* knob = getKnob(kTimeKnobL + offset - kSyncedTimeL)) knob->setValue(value * kToKnob);
        break;
    case kSync:
        if (COnOffButton* sync = getOnOffButton(kSyncButton)) sync->setValue(value);
        rebindTimeKnobs(value, false);
        break;
    default: showFromTable(offset, value); break;
    }
}

void DelGUI::rebindTimeKnobs(float sync, bool redraw) {
    for (int32_t side : {0, 1}) {
        CKnob* knob = getKnob(kTimeKnobL + side);
        if (!knob) continue;
        if (sync != 0.f) {
            knob->setValue(getParameter(firstParameter + kSyncedTimeL + side) * kToKnob);
            retie(knob, firstParameter + kSyncedTimeL + side, kToKnob);
        } else {
            knob->setValue(getParameter(firstParameter + kTimeL + side));
            retie(knob, firstParameter + kTimeL + side);
        }
        if (redraw) knob->invalid();
    }
}
