#pragma once
// A synthesizer panel whose plain knobs and on/off buttons are described by one table: each row
// gives the control's tag, the parameter offset (from the panel's first parameter) it edits, its
// image and its place at scale 1. The table serves both directions of the binding: a control's
// tag finds the parameter to store, a parameter's offset finds the control that shows it.
// Controls with their own behaviour (menus, rebound knobs, switches) are made and bound by the
// panel itself. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "editor/Section.h"

class TablePanel : public Section {
public:
    enum class Kind { Knob, OnOff };
    struct Row {
        int32_t tag;
        int32_t offset;   // parameter = first parameter + offset
        Kind kind;
        int32_t bitmap;
        int32_t frames;   // knobs only
        int16_t x, y;     // scale 1
    };

protected:
    // [GUI thread] Builds every row's control, tied to its parameter (bank default as its default).
    TablePanel(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame,
               CBitmap* background, const Row* rows, size_t rowCount);

    const Row* rowOfTag(int32_t tag) const;
    const Row* rowOfOffset(int32_t offset) const;
    CControl* controlOf(const Row& row) const;

    // [GUI thread] The control's value to the parameter of its row; false when its tag has no row.
    bool storeFromTable(CControl* control);
    // [GUI thread] The control of the row at offset takes value; false when no row has the offset.
    bool showFromTable(int32_t offset, float value);
    // [GUI thread] A menu (with check marks) whose chosen entry a symbol display shows: the menu
    // draws only its image, so its own text does not lie under the display's glyphs.
    COptionMenu* addDisplayedMenu(int32_t bitmapId, const char* spec, CCoord x, CCoord y, int32_t tag, int32_t itemsPerColumn);
    // [GUI thread] Sets the parameter and shows it on the status display.
    void store(int32_t index, float value);
    // [GUI thread] A control now edits parameter index: its parameter index follows, and so does
    // its default (the bank's default of index x defaultScale, at most 1) when there is a bank.
    void retie(CControl* control, int32_t index, float defaultScale = 1.f);

private:
    const Row* rows;
    size_t rowCount;
};
