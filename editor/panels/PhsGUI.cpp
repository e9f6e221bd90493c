#include "editor/panels/PhsGUI.h"

namespace {

using K = TablePanel::Kind;

// Offsets: 0 phs_stages, 1 phs_freq, 2 phs_fback, 3 phs_spread, 4 phs_rate, 5 phs_depth,
// 6 phs_wet, 7 phs_pre.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, 1, K::Knob,  301, 63, 16, 69},    // freq
    {1, 2, K::Knob,  302, 63, 73, 69},    // fback, bipolar
    {2, 3, K::Knob,  301, 63, 130, 69},   // spread
    {3, 5, K::Knob,  301, 63, 73, 138},   // depth
    {4, 4, K::Knob,  301, 63, 16, 138},   // rate
    {5, 6, K::Knob,  301, 63, 130, 138},  // wet
    {7, 7, K::OnOff, 419, 0, 121, 27},    // pre
};

const FxModePanel::ModeMenu kMode = {
    8, 6, 9, 9, "1_stage 2_stages 3_stages 4_stages 5_stages 6_stages vowelLow vowelMid vowelHi ", 9, 18, 70};

}  // namespace

PhsGUI::PhsGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : FxModePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows), kMode) {}

Section* PhsGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new PhsGUI(effect, rect, frame, background);
}
