#include "editor/panels/DelGUI.h"

#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"

namespace {

using K = TablePanel::Kind;

// Offsets: 0 del_timeL, 1 del_timeR, 2 del_stimeL, 3 del_stimeR, 4 del_pingpong, 5 del_sync,
// 6 del_rate, 7 del_fback, 8 del_wide, 9 del_modulate, 10 del_color, 11 del_wet.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, 0,  K::Knob,  301, 63, 16, 24},    // timeL (stimeL while synced)
    {1, 1,  K::Knob,  301, 63, 130, 24},   // timeR (stimeR while synced)
    {2, 6,  K::Knob,  301, 63, 16, 89},    // rate
    {3, 7,  K::Knob,  301, 63, 73, 89},    // fback
    {4, 8,  K::Knob,  302, 63, 130, 89},   // wide, bipolar
    {5, 9,  K::Knob,  301, 63, 16, 154},   // modulate
    {6, 10, K::Knob,  302, 63, 73, 154},   // color, bipolar
    {7, 11, K::Knob,  301, 63, 130, 154},  // wet
    {8, 4,  K::OnOff, 409, 0, 78, 21},     // pingpong
    {9, 5,  K::OnOff, 407, 0, 78, 50},     // sync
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
