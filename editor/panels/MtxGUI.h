#pragma once
// One page of the modulation matrix (sections 20 to 24; first parameters 288, 318, 348, 378 and
// 408): three slot columns of two source menus, four amount sliders and four destination
// menus, each menu with a 12-cell display repeating its entry. Menu parameters store the
// source or destination id N as N / 999, not the menu position.
#include <cstdint>

#include "editor/Section.h"

class MtxGUI : public Section {
public:
    static constexpr int32_t kSlotsPerPage = 3;
    static constexpr int32_t kParametersPerSlot = P::mtx_stride;
    static constexpr int32_t kParameterCount = kSlotsPerPage * kParametersPerSlot;
    static constexpr int32_t kFirstMenuTag = 12;    // slider tags are 0..11
    static constexpr int32_t kMenusPerSlot = 6;     // Src1, Src2, Trg1..Trg4
    static constexpr int32_t kDisplayTagOffset = 18;
    static constexpr CCoord kColumnShift = 218;

    // [GUI thread] Built by the layout factory.
    MtxGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;

    // Offset of the parameter a slider (tags 0-11) or menu (tags 12-29) edits; -1 for other tags.
    static int32_t offsetOfTag(int32_t tag);
    static int32_t sliderTag(int32_t slot, int32_t amount) { return slot * 4 + amount; }
    // field 0, 1: sources; 2..5: destinations 1..4.
    static int32_t menuTag(int32_t slot, int32_t field) { return kFirstMenuTag + slot * kMenusPerSlot + field; }

private:
    static bool isSourceField(int32_t menuTag) { return (menuTag - kFirstMenuTag) % kMenusPerSlot < 2; }
    // Drop targets of the drag-and-drop modulation over a source or destination field (rect at
    // scale 1, tied to the field's parameter).
    void addSourceHighlight(const CRect& rect, int32_t parameterIndex);
    void addDestinationHighlight(const CRect& rect, int32_t parameterIndex);

    ValueMap destinationIdToIndex;   // filled by the first destination menu
    ValueMap destinationIndexToId;
    ValueMap sourceIdToIndex;        // filled by the first source menu
    ValueMap sourceIndexToId;
};
