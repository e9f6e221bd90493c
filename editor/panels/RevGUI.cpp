/*
 * Runs the reverb page, whose pre-delay knob stands for one of two parameters depending on the
 * sync button. The mode menu and the plain controls go through the inherited helpers; only the
 * knob and the button need code here. Both handlers call onSyncChanged to switch the knob's
 * parameter.
 */
#include "editor/panels/RevGUI.h"

#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - RevGUI::kFirstParameter; }

// rev_pretimeS has no row, since it shares knob 0 and needs scaling.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::rev_pretime), K::Knob, 301, 63, 16, 69},  // pretime (pretimeS while synced)
    {1, at(P::rev_damp), K::Knob, 301, 63, 73, 69},
    {2, at(P::rev_wide), K::Knob, 301, 63, 130, 69},
    {3, at(P::rev_decay), K::Knob, 301, 63, 16, 138},
    {4, at(P::rev_color), K::Knob, 302, 63, 73, 138},  // bipolar
    {5, at(P::rev_wet), K::Knob, 301, 63, 130, 138},
    {9, at(P::rev_sync), K::OnOff, 407, 0, 22, 27},
};

const FxModePanel::ModeMenu kMode = {7, 6, 8, 7, "plate_1 plate_2 hall sparkles ambience dmension aura ", 8, 102, 154};

// A synced note value index / 999 shown on the knob's 0..1 range, and back.
constexpr float kToKnob = 1000.f * 0.04761905f;
// The factors undo each other: knob 0.5 stores 0.0105, and 0.0105 * 47.61905 shows 0.5 again.
constexpr float kFromKnob = 0.001f * RevGUI::kNoteValues;

}  // namespace

RevGUI::RevGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : FxModePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows), kMode) {}

Section* RevGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new RevGUI(effect, rect, frame, background);
}

void RevGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control || modeControlChanged(control)) return;
    CKnob* knob = getKnob(kPreTimeKnob);
    COnOffButton* sync = getOnOffButton(kSyncButton);
    // control is not null here, so a missing knob or button cannot match.
    if (control == knob) {
        if (sync && sync->getValue() != 0.f) store(firstParameter + kPreTimeSynced, control->getValue() * kFromKnob);
        else store(firstParameter + kPreTime, control->getValue());
    } else if (control == sync) {
        // The new state is passed in because the sync parameter is stored only afterwards.
        onSyncChanged(control->getValue(), true);
        store(firstParameter + kSync, control->getValue());
    } else {
        storeFromTable(control);
    }
}

void RevGUI::parameterChanged(int32_t index, float value) {
    int32_t offset = index - firstParameter;
    switch (offset) {
    case 0: showMode(value, false); break;
    case kSync:
        if (COnOffButton* sync = getOnOffButton(kSyncButton)) sync->setValue(value);
        onSyncChanged(value, false);
        break;
    case kPreTimeSynced:
        // While sync is off the knob shows the free time, so a new note value must not move it.
        if (getParameter(firstParameter + kSync) != 0.f)
            if (CKnob* knob = getKnob(kPreTimeKnob)) knob->setValue(value * kToKnob);
        break;
    default: showFromTable(offset, value); break;  // the free pre-time moves knob 0 even while synced
    }
}

void RevGUI::onSyncChanged(float sync, bool redraw) {
    CKnob* knob = getKnob(kPreTimeKnob);
    if (!knob) return;
    if (sync != 0.f) {
        knob->setValue(getParameter(firstParameter + kPreTimeSynced) * kToKnob);
        // The factor lets the knob's 0..1 range stand for the small stored values.
        retie(knob, firstParameter + kPreTimeSynced, kToKnob);
    } else {
        knob->setValue(getParameter(firstParameter + kPreTime));
        retie(knob, firstParameter + kPreTime);
    }
    if (redraw) knob->invalid();
}
