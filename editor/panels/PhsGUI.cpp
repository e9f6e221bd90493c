/*
 * Describes the phaser page as data: the table and the mode menu go to FxModePanel, and the class
 * adds no handlers of its own.
 */
#include "editor/panels/PhsGUI.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - PhsGUI::kFirstParameter; }

// phs_stages has no row because the mode menu below stands for it. Tag order is not screen order:
// tag 4 sits left of tag 3.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::phs_freq), K::Knob, 301, 63, 16, 69},
    {1, at(P::phs_fback), K::Knob, 302, 63, 73, 69},  // bipolar
    {2, at(P::phs_spread), K::Knob, 301, 63, 130, 69},
    {3, at(P::phs_depth), K::Knob, 301, 63, 73, 138},
    {4, at(P::phs_rate), K::Knob, 301, 63, 16, 138},
    {5, at(P::phs_wet), K::Knob, 301, 63, 130, 138},
    {7, at(P::phs_pre), K::OnOff, 419, 0, 121, 27},
};

// The fourth figure equals the number of names.
const FxModePanel::ModeMenu kMode = {
    8, 6, 9, 9, "1_stage 2_stages 3_stages 4_stages 5_stages 6_stages vowelLow vowelMid vowelHi ", 9, 18, 70};

}  // namespace

PhsGUI::PhsGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : FxModePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows), kMode) {}

Section* PhsGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new PhsGUI(effect, rect, frame, background);
}
