#pragma once
// The effect selector (section 25, parameters shp_mute to rev_mute): a five-position switch choosing which
// of the five effect pages (sections 26 to 30: shaper, phaser, chorus, delay, reverb) is shown
// in their shared place, and the five effect switches shp_mute .. rev_mute.
#include "core/ParameterIndexes.h"
#include "editor/panels/TablePanel.h"

class FxSelector : public TablePanel {
public:
    static constexpr int32_t kSectionId = 25;
    static constexpr int32_t kFirstParameter = P::shp_mute;
    static constexpr int32_t kFirstPage = 26;  // section id of page 0
    static constexpr int32_t kPageCount = 5;
    static constexpr int32_t kPageSwitch = 5;

    // [GUI thread] rect placed by the layout; no background.
    FxSelector(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    // [GUI thread] Once, after the effect pages exist: sections is the editor's table of 40, page
    // the editor's remembered choice (0 to 4), which this selector reads and writes from now on.
    // Adds the five pages to the frame and shows only the chosen one.
    void attachPages(Section** sections, int32_t* page);
    int32_t getPage() const { return *page; }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;

private:
    void showChosenPage();

    Section** sections = nullptr;
    int32_t ownPage = 0;  // the choice until the editor's cell is attached
    int32_t* page = &ownPage;
    int32_t pageCount = kPageCount;
};
