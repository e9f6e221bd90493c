#pragma once
// The shared form of the shaper, phaser and reverb pages: a mode menu in the top row with a
// one-frame knob over its display that drags through the modes, an 8-character display showing
// the mode's name, and a table of knobs and buttons (TablePanel). The mode is parameter offset 0.
#include "editor/panels/TablePanel.h"

class FxModePanel : public TablePanel {
public:
    struct ModeMenu {
        int32_t menuTag, knobTag, displayTag;
        int32_t entries;        // N, the number of modes
        const char* spec;       // the menu's entries
        int32_t itemsPerColumn;
        int16_t menuX, knobX;   // scale 1; the display sits at (menuX + 5, 31)
    };
    static constexpr int32_t kMenuBitmap = 701;
    static constexpr int32_t kKnobBitmap = 702;
    static constexpr int32_t kGlyphBitmap = 201;
    static constexpr int32_t kDisplayCells = 8;
    static constexpr int16_t kMenuY = 22;
    static constexpr int16_t kDisplayY = 31;

    // [GUI thread] Mode controls and table controls store their parameter; other tags do nothing.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Offset 0 shows the mode (drawn at the next redraw); table offsets their control.
    void parameterChanged(int32_t index, float value) override;

protected:
    FxModePanel(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background,
                const Row* rows, size_t rowCount, const ModeMenu& mode);
    // [GUI thread] The mode menu or its knob moved: shows and stores the mode. False for other controls.
    bool modeControlChanged(CControl* control);
    void showMode(float value, bool redraw);

    const ModeMenu& mode;
};
