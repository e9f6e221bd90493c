/*
 * Describes the shaper page as data for FxModePanel, which receives the control table and the mode
 * menu; no handler is overridden here.
 */
#include "editor/panels/ShpGUI.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - ShpGUI::kFirstParameter; }

// shp_mode has no row because the mode menu serves it. Tag 4 is drawn left of tag 3, so tags do
// not follow the screen.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0, at(P::shp_drive), K::Knob, 301, 63, 16, 69},
    {1, at(P::shp_bit), K::Knob, 301, 63, 73, 69},
    {2, at(P::shp_sr), K::Knob, 301, 63, 130, 69},
    {3, at(P::shp_hicut), K::Knob, 301, 63, 73, 138},
    {4, at(P::shp_lowcut), K::Knob, 301, 63, 16, 138},
    {5, at(P::shp_wet), K::Knob, 301, 63, 130, 138},
    {9, at(P::shp_band), K::OnOff, 417, 0, 99, 27},
    {10, at(P::shp_hq), K::OnOff, 418, 0, 142, 27},
};

// The fourth figure equals the number of names.
const FxModePanel::ModeMenu kMode = {7, 6, 8, 11, "soft warm hard clip tube1 tube2 tube3 fbtri fbsin flt+dcm dcm ", 6, 18, 70};

}  // namespace

ShpGUI::ShpGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : FxModePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows), kMode) {}

Section* ShpGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new ShpGUI(effect, rect, frame, background);
}
