#include "editor/panels/ShpGUI.h"

namespace {

using K = TablePanel::Kind;

// Offsets: 0 shp_mode, 1 shp_band, 2 shp_drive, 3 shp_bit, 4 shp_sr, 5 shp_hicut, 6 shp_lowcut,
// 7 shp_wet, 8 shp_hq.
const TablePanel::Row kRows[] = {
    // tag offset kind      bitmap frames  x    y
    {0,  2, K::Knob,  301, 63, 16, 69},   // drive
    {1,  3, K::Knob,  301, 63, 73, 69},   // bit
    {2,  4, K::Knob,  301, 63, 130, 69},  // sr
    {3,  5, K::Knob,  301, 63, 73, 138},  // hicut
    {4,  6, K::Knob,  301, 63, 16, 138},  // lowcut
    {5,  7, K::Knob,  301, 63, 130, 138}, // wet
    {9,  1, K::OnOff, 417, 0, 99, 27},    // band
    {10, 8, K::OnOff, 418, 0, 142, 27},   // hq
};

const FxModePanel::ModeMenu kMode = {7, 6, 8, 11, "soft warm hard clip tube1 tube2 tube3 fbtri fbsin flt+dcm dcm ", 6, 18, 70};

}  // namespace

ShpGUI::ShpGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : FxModePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows), kMode) {}

Section* ShpGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new ShpGUI(effect, rect, frame, background);
}
