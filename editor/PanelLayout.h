#pragma once
// The editor's fixed layout of 40 sections: each section's class, first parameter, background
// bitmap and place, and the factory that creates a section at its place, stores it in the
// editor's section table and, for most kinds, adds it to the frame.
//
// Geometry at scale factor s with o = 112 when the performance panel is shown (else 0), products
// in double precision truncated toward zero: left = int((o + x) s), top = int(y s); an explicit
// size gives int(w s) x int(h s); a section sized by its background takes the bitmap's own pixel
// size (the image of the current scale). The performance panel ignores o; the dialogs cover the
// whole editor, the editor background's size at scale 1 (pixels / s, truncated) times s.
#include <array>
#include <cstdint>

#include "platform/gui/GuiTypes.h"

class CBitmap;
class CFrame;
class EffectBase;
class Section;

class PanelLayout {
public:
    static constexpr int32_t kSectionCount = 40;
    static constexpr int32_t kPerfPanelId = 33;
    static constexpr int32_t kPerfPanelOffset = 112;  // pixels at scale 1
    static constexpr int32_t kEditorBackground = 1;        // bitmap without the performance panel
    static constexpr int32_t kEditorBackgroundPerf = 28;   // bitmap with it

    // Who puts a section into the frame.
    enum class Entry { Factory, Build, OscSelector, PageSelector, FxSelector };
    enum class Size { Explicit, Bitmap, WholeEditor };

    struct Place {
        int32_t id;
        const char* className;
        int32_t firstParameter;   // -1: owns no parameter
        int32_t backgroundBitmap; // -1: none
        int32_t x, y;             // scale 1, before the offset
        Size size;
        int32_t width, height;    // scale 1, Explicit only
        Entry entry;
    };

    // The row of a section id (0 to 39).
    static const Place& place(int32_t id);
    // Section ids in the order the build creates them.
    static const std::array<int32_t, kSectionCount>& creationOrder();

    // [GUI thread] The rectangle of section id. background: its own background bitmap (Size::Bitmap);
    // editorBackground: the editor's background (dialogs).
    static CRect sectionRect(int32_t id, double scale, bool perfPanelShown, const CBitmap* background, const CBitmap* editorBackground);

    // What constructs a section: (effect, id, first parameter, placed rectangle, frame, background).
    using SectionMaker = Section* (*)(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame,
                                      CBitmap* background);
    // [GUI thread] Creates section id through maker at its place (backgrounds from the effect's
    // bitmap cache), stores it in table[id] (null when the maker fails, and for the performance
    // panel while it is hidden) and adds it to the frame when its row says the factory does.
    static Section* create(int32_t id, Section** table, EffectBase* effect, CFrame* frame, double scale, bool perfPanelShown,
                           SectionMaker maker);
};
