/*
 * Two constant tables drive the building of the editor's sections. kLayout holds one row per
 * section, read through place; kCreationOrder lists the ids in the order in which a caller is to
 * pass them to create. For an id, create reads the row, fetches the bitmaps it needs, lets
 * sectionRect turn the scale 1 numbers into pixels and hands the result to the maker. No state is
 * kept here: the section table, the frame and the maker come from the caller.
 */
#include "editor/PanelLayout.h"

#include "core/EffectBase.h"
#include "core/ParameterIndexes.h"
#include "editor/Section.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace {

using Place = PanelLayout::Place;
using E = PanelLayout::Entry;
using S = PanelLayout::Size;

// id, class, first parameter, background, x, y, size, w, h, enters the frame
const std::array<Place, PanelLayout::kSectionCount> kLayout = {{
    {0, "CmnGUI", P::mode, -1, 6, 6, S::Explicit, 900, 38, E::Factory},
    {1, "OscSelector", P::mode, -1, 17, 53, S::Explicit, 226, 19, E::Build},
    {2, "OscMixer", P::mix_osc1, -1, 253, 47, S::Explicit, 259, 65, E::Build},
    {3, "OscGUI", P::osc1_type, 2, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {4, "OscGUI", P::osc2_type, 3, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {5, "OscGUI", P::osc3_type, 4, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {6, "OscGUI", P::osc4_type, 5, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {7, "FltGUI", P::flt1_type, 22, 517, 45, S::Bitmap, 0, 0, E::Factory},
    {8, "ModLSelector", P::mode, -1, 61, 500, S::Explicit, 643, 22, E::Factory},
    {9, "EnvGUI", P::env1_att, 6, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {10, "EnvGUI", P::env2_att, 7, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {11, "LfoGUI", P::lfo1_rate, 10, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {12, "LfoGUI", P::lfo2_rate, 11, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {13, "StpGUI", P::stp1_first, 15, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {14, "EnvGUI", P::env3_att, 8, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {15, "EnvGUI", P::env4_att, 9, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {16, "LfoGUI", P::lfo3_rate, 12, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {17, "LfoGUI", P::lfo4_rate, 13, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {18, "StpGUI", P::stp2_first, 29, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {19, "ArpGUI", P::arp_on, 14, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {20, "MtxGUI", P::slot1_Src1, 23, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {21, "MtxGUI", P::slot4_Src1, 24, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {22, "MtxGUI", P::slot7_Src1, 25, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {23, "MtxGUI", P::slot10_Src1, 26, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {24, "MtxGUI", P::slot13_Src1, 27, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {25, "FxSelector", P::shp_mute, -1, 719, 45, S::Explicit, 173, 38, E::Factory},
    {26, "ShpGUI", P::shp_mode, 16, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {27, "PhsGUI", P::phs_stages, 17, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {28, "ChrGUI", P::chr_delay, 18, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {29, "DelGUI", P::del_timeL, 19, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {30, "RevGUI", P::rev_mode, 20, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {31, "OutGUI", P::x_comp, 21, 709, 300, S::Bitmap, 0, 0, E::Factory},
    {32, "WhlGUI", P::bend_up, -1, 6, 303, S::Explicit, 55, 227, E::Factory},
    {33, "McrGUI", P::macro1, -1, 0, 0, S::Explicit, 118, 535, E::Factory},
    {34, "PresetManager", -1, 900, 6, 45, S::Explicit, 900, 484, E::Factory},
    {35, "TextEditDialog", -1, -1, 0, 0, S::WholeEditor, 0, 0, E::Factory},
    {36, "MessageBoxDialog", -1, -1, 0, 0, S::WholeEditor, 0, 0, E::Factory},
    {37, "EditPresetInfoSectionDialog", -1, -1, 0, 0, S::WholeEditor, 0, 0, E::Factory},
    {38, "ConfigDialog", -1, -1, 0, 0, S::WholeEditor, 0, 0, E::Factory},
    {39, "NNCreatePresetDialog", -1, -1, 0, 0, S::WholeEditor, 0, 0, E::Factory},
}};

// Oscillators first (the selector adds them), then filter and output, the lower pages, their
// selector, the effects and their selector, and last the top bar, wheels, performance panel,
// browser and the dialogs, so the dialogs lie above every panel.
const std::array<int32_t, PanelLayout::kSectionCount> kCreationOrder = {
    1, 2, 3, 4, 5, 6, 7, 31, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 8, 26, 27, 28, 29, 30, 25, 0, 32, 33, 34, 37, 38, 35, 36, 39,
};

}  // namespace

// The id itself is the index, so row n of kLayout must be the row whose id is n; a row inserted or
// moved shifts the meaning of the ids after it. An id outside 0 to 39 yields row 0, so the
// reference is valid for every argument.
const PanelLayout::Place& PanelLayout::place(int32_t id) { return kLayout[size_t(id < 0 || id >= kSectionCount ? 0 : id)]; }

const std::array<int32_t, PanelLayout::kSectionCount>& PanelLayout::creationOrder() { return kCreationOrder; }

// At factor 1.5 with the performance panel shown, section 1 (x 17, y 53, 226 x 19) gets left =
// int(129 * 1.5) = 193, top = int(79.5) = 79 and a size of 339 x 28. The factor must not be 0, as
// the dialog branch divides by it.
CRect PanelLayout::sectionRect(int32_t id, double s, bool perfPanelShown, const CBitmap* background, const CBitmap* editorBackground) {
    const Place& p = place(id);
    if (p.size == Size::WholeEditor) {
        if (!editorBackground) return CRect();
        // Both conversions truncate, so the result can be a little smaller than the bitmap: 1001
        // pixels at 1.5 become 667 units, and these become 1000 pixels.
        int w = int(editorBackground->getWidth() / s), h = int(editorBackground->getHeight() / s);
        return CRect(0, 0, int(w * s), int(h * s));
    }
    // The performance panel stands at x 0 in the strip that pushes the others to the right, so it
    // is left out of its own offset.
    int o = (perfPanelShown && id != kPerfPanelId) ? kPerfPanelOffset : 0;
    int left = int((o + p.x) * s), top = int(p.y * s);
    if (p.size == Size::Bitmap) {
        // A missing bitmap gives a rectangle of zero size at the right place, not a failure.
        CCoord w = background ? background->getWidth() : 0, h = background ? background->getHeight() : 0;
        return CRect(left, top, left + w, top + h);
    }
    // Width and height are truncated by themselves, not as right and bottom edges, so a section
    // keeps its size when the offset moves it.
    return CRect(left, top, left + int(p.width * s), top + int(p.height * s));
}

Section* PanelLayout::create(int32_t id, Section** table, EffectBase* effect, CFrame* frame, double s, bool perfPanelShown,
                             SectionMaker maker) {
    if (id < 0 || id >= kSectionCount || !table) return nullptr;
    // Cleared before any later step can give up, so that a hidden panel or a failed maker leaves
    // null in the slot and not the pointer of an earlier build.
    table[id] = nullptr;
    if (id == kPerfPanelId && !perfPanelShown) return nullptr;
    const Place& p = place(id);
    // The effect must not be null for a row with a bitmap or for a dialog, since its bitmaps are
    // fetched from it.
    CBitmap* background = p.backgroundBitmap >= 0 ? effect->getBitmap(p.backgroundBitmap) : nullptr;
    CBitmap* editorBackground = p.size == Size::WholeEditor ? effect->getBitmap(perfPanelShown ? kEditorBackgroundPerf : kEditorBackground)
                                                            : nullptr;
    CRect rect = sectionRect(id, s, perfPanelShown, background, editorBackground);
    Section* section = maker ? maker(effect, id, p.firstParameter, rect, frame, background) : nullptr;
    table[id] = section;
    // Sections with another entry kind are only stored in the table. Whoever the row names must
    // add them to the frame later, and adding them here too would insert them twice.
    if (section && p.entry == Entry::Factory && frame) frame->addView(section);
    return section;
}
