#pragma once
// The oscillator page switch (section 1): shows one of the four oscillator panels (sections 3 to
// 6) and copies a whole oscillator setting to another oscillator. The chosen page lives in a cell
// owned by the editor, so it survives a rebuild of the sections; the clipboard does not.
#include <cstdint>

#include "editor/Section.h"

class OscSelector : public Section {
public:
    static constexpr int32_t kFirstPageId = 3;
    static constexpr int32_t kPageCount = 4;
    static constexpr int32_t kFirstOscParameter = P::osc1_first;
    static constexpr int32_t kOscParameters = P::osc_stride;
    enum Tag { kPageSwitch = 0, kCopyButton = 1, kPasteButton = 2 };

    // [GUI thread] Built by the editor as section 1.
    OscSelector(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    // [GUI thread] Once, after the four oscillator panels exist: sections is the editor's table of
    // sections by id, selectedPage the editor's cell (0 to 3). Adds the panels to the frame and
    // shows only the selected one.
    void attachPages(Section** sections, int32_t* selectedPage);
    // [GUI thread] Shows page 0 to 3; ignored for other pages or before attachPages.
    void selectPage(int32_t page);

    // [GUI thread] Switch, copy and paste.
    void valueChanged(CDrawContext* context, CControl* control) override;

    bool hasClipboard() const { return clipboardValid; }

private:
    Section* page(int32_t i) const;
    void showOnly(int32_t selected);

    Section** sections = nullptr;
    int32_t firstPageId = kFirstPageId;
    int32_t pageCount = kPageCount;
    int32_t* selectedPage = nullptr;
    float clipboard[kOscParameters] = {};
    bool clipboardValid = false;
};
