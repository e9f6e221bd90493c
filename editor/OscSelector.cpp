/*
 * Shows one of the oscillator pages at a time and copies settings between them. attachPages
 * supplies the section table and the cell with the chosen page; without that cell selecting,
 * copying and pasting do nothing. The clipboard belongs to the selector, so a copy survives a
 * change of page.
 */
#include "editor/OscSelector.h"

#include "core/UIMessages.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CSwitchBase.h"

namespace {
// Editor message: a parameter's new value for the section that shows it.
constexpr int32_t kParameterToEditor = 49;
}

OscSelector::OscSelector(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    addSwitch(101, 4, 0, 0, true, kPageSwitch);
    addKickButton(402, 147, 1, kCopyButton);
    addKickButton(403, 190, 1, kPasteButton);
}

Section* OscSelector::page(int32_t i) const { return sections ? sections[firstPageId + i] : nullptr; }

void OscSelector::showOnly(int32_t selected) {
    for (int32_t i = 0; i < pageCount; ++i)
        if (Section* s = page(i)) s->setVisible(i == selected);
}

// Starts on the page stored in cell, or on page 0 without one, and sets the visibility before the
// pages join the frame. Table and cell are kept as pointers, so they must stay valid while the
// selector uses them.
void OscSelector::attachPages(Section** table, int32_t* cell) {
    sections = table;
    firstPageId = kFirstPageId;
    pageCount = kPageCount;
    selectedPage = cell;
    const int32_t selected = cell ? *cell : 0;
    if (CHorizontalSwitch* s = getHorizontalSwitch(kPageSwitch)) s->setValue(float(selected) * 0.33333334f);
    showOnly(selected);
    if (CFrame* frame = getFrame())
        for (int32_t i = 0; i < pageCount; ++i)
            if (Section* s = page(i)) frame->addView(s);
}

void OscSelector::selectPage(int32_t p) {
    // A negative page is as foreign as one above the last.
    if (!selectedPage || p < 0 || p > pageCount - 1) return;
    *selectedPage = p;
    CHorizontalSwitch* s = getHorizontalSwitch(kPageSwitch);
    if (s) s->setValue(float(p) / float(pageCount - 1));
    showOnly(p);
    if (s) s->invalid();
}

void OscSelector::valueChanged(CDrawContext*, CControl* control) {
    const float v = control->getValue();
    switch (control->getTag()) {
    case kPageSwitch:
        // The switch stands at page / 3, and the factor 3.99 truncates back to the page: 2/3 gives
        // 2.66, page 2, and 1 gives 3.99, page 3.
        selectPage(int32_t(v * 3.99f));
        break;
    case kCopyButton: {
        if (v == 0.f || !selectedPage) break;
        const int32_t first = kFirstOscParameter + kOscParameters * *selectedPage;
        // Values are copied, not the page number, so later edits of the source leave the clipboard
        // unchanged.
        for (int32_t i = 0; i < kOscParameters; ++i) clipboard[i] = getParameter(first + i);
        clipboardValid = true;
        break;
    }
    case kPasteButton: {
        if (v == 0.f || !clipboardValid || !selectedPage) break;
        const int32_t first = kFirstOscParameter + kOscParameters * *selectedPage;
        for (int32_t i = 0; i < kOscParameters; ++i) {
            setParameter(first + i, clipboard[i]);
            // Another section shows these parameters, so each pasted value is also sent on as a
            // message.
            sendToEditor(ToUIMessage{kParameterToEditor, first + i, clipboard[i]});
        }
        break;
    }
    default:
        break;
    }
}
