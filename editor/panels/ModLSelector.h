#pragma once
// The strip above the modulation area (section 8, no parameters): chooses the left half's panel
// (envelopes 1-2, LFOs 1-2, step modulator 1), the right half's (envelopes 3-4, LFOs 3-4, step
// modulator 2, arpeggiator), the matrix view and its page; copies the parameters of the panel in
// one half and pastes them into a panel of the same kind in either half.
#include <cstdint>

#include "editor/Section.h"

class ModLSelector : public Section {
public:
    static constexpr int32_t kSectionId = 8;
    enum Tag { kLeftSwitch = 0, kCopyLeft, kPasteLeft, kRightSwitch, kCopyRight, kPasteRight, kMatrixButton, kMatrixSwitch };
    enum Kind { kEmpty = 0, kEnvelope, kLfo, kStepModulator, kArpeggiator, kKinds };
    static constexpr int32_t kLeftPages = 5, kRightPages = 6, kMatrixPages = 5;
    static constexpr int32_t kFirstLeftSection = 9, kFirstRightSection = 14, kFirstMatrixSection = 20;

    // [GUI thread] Built by the layout factory; the clipboard starts empty, the matrix switch hidden.
    ModLSelector(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    // [GUI thread] Once, after the modulation sections and matrix pages exist. sections is the
    // editor's table by section id; the four values are the editor's, kept across rebuilds and
    // read and written by this selector from now on. Adds the sections to the frame and shows
    // the chosen ones.
    void attach(Section** sections, int32_t* leftPage, int32_t* rightPage, uint8_t* matrixShown, int32_t* matrixPage);

    void valueChanged(CDrawContext* context, CControl* control) override;

    int32_t getClipboardKind() const { return clipboardKind; }
    void showPanelStrip();
    void showMatrixStrip();

private:
    struct Block { int32_t kind, first; };
    static Block leftBlock(int32_t page);
    static Block rightBlock(int32_t page);
    void copy(const Block& block);
    void paste(const Block& block, int32_t sectionId);
    void setSectionVisible(int32_t id, bool visible);
    CView* stripControl(int32_t tag) const;

    Section** sections = nullptr;
    // The editor's values once attached; own ones until then.
    int32_t ownLeft = 0, ownRight = 0, ownMatrixPage = 0;
    uint8_t ownMatrixShown = 0;
    int32_t* left = &ownLeft;
    int32_t* right = &ownRight;
    int32_t* matrixPage = &ownMatrixPage;
    uint8_t* matrixShown = &ownMatrixShown;

    int32_t clipboardKind = kEmpty;
    float envelopeValues[16] = {};
    float lfoValues[16] = {};
    float stepValues[104] = {};
    float arpValues[56] = {};
};
