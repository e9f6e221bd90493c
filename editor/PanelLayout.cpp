#include "editor/PanelLayout.h"

#include "core/EffectBase.h"
#include "editor/Section.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace {

using Place = PanelLayout::Place;
using E = PanelLayout::Entry;
using S = PanelLayout::Size;

// id, class, first parameter, background, x, y, size, w, h, enters the frame
const std::array<Place, PanelLayout::kSectionCount> kLayout = {{
    {0, "CmnGUI", 0, -1, 6, 6, S::Explicit, 900, 38, E::Factory},
    {1, "OscSelector", 0, -1, 17, 53, S::Explicit, 226, 19, E::Build},
    {2, "OscMixer", 21, -1, 253, 47, S::Explicit, 259, 65, E::Build},
    {3, "OscGUI", 25, 2, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {4, "OscGUI", 44, 3, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {5, "OscGUI", 63, 4, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {6, "OscGUI", 82, 5, 11, 72, S::Bitmap, 0, 0, E::OscSelector},
    {7, "FltGUI", 101, 22, 517, 45, S::Bitmap, 0, 0, E::Factory},
    {8, "ModLSelector", 0, -1, 61, 500, S::Explicit, 643, 22, E::Factory},
    {9, "EnvGUI", 113, 6, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {10, "EnvGUI", 129, 7, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {11, "LfoGUI", 177, 10, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {12, "LfoGUI", 193, 11, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {13, "StpGUI", 442, 15, 55, 300, S::Bitmap, 0, 0, E::PageSelector},
    {14, "EnvGUI", 145, 8, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {15, "EnvGUI", 161, 9, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {16, "LfoGUI", 209, 12, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {17, "LfoGUI", 225, 13, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {18, "StpGUI", 546, 29, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {19, "ArpGUI", 650, 14, 382, 300, S::Bitmap, 0, 0, E::PageSelector},
    {20, "MtxGUI", 288, 23, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {21, "MtxGUI", 318, 24, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {22, "MtxGUI", 348, 25, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {23, "MtxGUI", 378, 26, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {24, "MtxGUI", 408, 27, 54, 302, S::Bitmap, 0, 0, E::PageSelector},
    {25, "FxSelector", 706, -1, 719, 45, S::Explicit, 173, 38, E::Factory},
    {26, "ShpGUI", 241, 16, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {27, "PhsGUI", 250, 17, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {28, "ChrGUI", 258, 18, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {29, "DelGUI", 267, 19, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {30, "RevGUI", 279, 20, 709, 80, S::Bitmap, 0, 0, E::FxSelector},
    {31, "OutGUI", 7, 21, 709, 300, S::Bitmap, 0, 0, E::Factory},
    {32, "WhlGUI", 2, -1, 6, 303, S::Explicit, 55, 227, E::Factory},
    {33, "McrGUI", 714, -1, 0, 0, S::Explicit, 118, 535, E::Factory},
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

const PanelLayout::Place& PanelLayout::place(int32_t id) { return kLayout[size_t(id < 0 || id >= kSectionCount ? 0 : id)]; }

const std::array<int32_t, PanelLayout::kSectionCount>& PanelLayout::creationOrder() { return kCreationOrder; }

CRect PanelLayout::sectionRect(int32_t id, double s, bool perfPanelShown, const CBitmap* background, const CBitmap* editorBackground) {
    const Place& p = place(id);
    if (p.size == Size::WholeEditor) {
        if (!editorBackground) return CRect();
        int w = int(editorBackground->getWidth() / s), h = int(editorBackground->getHeight() / s);
        return CRect(0, 0, int(w * s), int(h * s));
    }
    int o = (perfPanelShown && id != kPerfPanelId) ? kPerfPanelOffset : 0;
    int left = int((o + p.x) * s), top = int(p.y * s);
    if (p.size == Size::Bitmap) {
        CCoord w = background ? background->getWidth() : 0, h = background ? background->getHeight() : 0;
        return CRect(left, top, left + w, top + h);
    }
    return CRect(left, top, left + int(p.width * s), top + int(p.height * s));
}

Section* PanelLayout::create(int32_t id, Section** table, EffectBase* effect, CFrame* frame, double s, bool perfPanelShown,
                             SectionMaker maker) {
    if (id < 0 || id >= kSectionCount || !table) return nullptr;
    table[id] = nullptr;
    if (id == kPerfPanelId && !perfPanelShown) return nullptr;
    const Place& p = place(id);
    CBitmap* background = p.backgroundBitmap >= 0 ? effect->getBitmap(p.backgroundBitmap) : nullptr;
    CBitmap* editorBackground = p.size == Size::WholeEditor ? effect->getBitmap(perfPanelShown ? kEditorBackgroundPerf : kEditorBackground)
                                                            : nullptr;
    CRect rect = sectionRect(id, s, perfPanelShown, background, editorBackground);
    Section* section = maker ? maker(effect, id, p.firstParameter, rect, frame, background) : nullptr;
    table[id] = section;
    if (section && p.entry == Entry::Factory && frame) frame->addView(section);
    return section;
}
