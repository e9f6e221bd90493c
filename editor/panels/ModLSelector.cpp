/*
 * Switches which modulation panels are on screen and copies parameter blocks between them. The
 * page numbers and the matrix flag are reached through pointers, which lead to the object's own
 * fields until attach() redirects them. valueChanged() receives the control events: a page switch
 * hides the old section, stores the new page and shows its section, while copy and paste turn the
 * current page into a parameter block. The clipboard has one buffer per kind, and the kind copied
 * last decides what a paste accepts.
 */
#include "editor/panels/ModLSelector.h"

#include "core/UIMessages.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"

namespace {

// Parameter count of each clipboard kind (empty, envelope, LFO, step modulator, arpeggiator).
constexpr int32_t kBlockSize[ModLSelector::kKinds] = {0, 16, 16, 104, 56};

// The strip controls shown with the panels; the matrix strip shows only the matrix switch instead.
constexpr int32_t kPanelStripTags[] = {ModLSelector::kLeftSwitch, ModLSelector::kCopyLeft, ModLSelector::kPasteLeft,
                                       ModLSelector::kRightSwitch, ModLSelector::kCopyRight, ModLSelector::kPasteRight};

}  // namespace

ModLSelector::ModLSelector(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, kSectionId, 0, rect, frame, background) {
    addSwitch(102, kLeftPages, 0, 0, true, kLeftSwitch);
    addKickButton(402, 181, 1, kCopyLeft);
    addKickButton(403, 224, 1, kPasteLeft);
    addSwitch(103, kRightPages, 327, 0, true, kRightSwitch);
    addKickButton(402, 542, 1, kCopyRight);
    addKickButton(403, 585, 1, kPasteRight);
    addOnOffButton(408, 276, 0, kMatrixButton);
    addSwitch(106, kMatrixPages, 0, 0, true, kMatrixSwitch);
    // The strip starts in panel mode. The matrix switch is created with the same position
    // arguments as the left switch, so only one of the two may be visible.
    if (CControl* s = getHorizontalSwitch(kMatrixSwitch)) s->setVisible(false);
}

Section* ModLSelector::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new ModLSelector(effect, rect, frame, background);
}

// A null pointer leaves that value in the selector's own field. The others are kept and
// dereferenced on later events, so they must outlive the selector.
void ModLSelector::attach(Section** table, int32_t* leftPage, int32_t* rightPage, uint8_t* shown, int32_t* page) {
    sections = table;
    if (leftPage) left = leftPage;
    if (rightPage) right = rightPage;
    if (shown) matrixShown = shown;
    if (page) matrixPage = page;
    // Page i of n is set as i / (n - 1). Right page 2 of 6 gives 0.4, which valueChanged() turns
    // back into int(0.4 * 5.99) = 2.
    if (CControl* s = getHorizontalSwitch(kLeftSwitch)) s->setValue(float(*left) / float(kLeftPages - 1));
    if (CControl* s = getHorizontalSwitch(kRightSwitch)) s->setValue(float(*right) / float(kRightPages - 1));
    if (CControl* s = getHorizontalSwitch(kMatrixSwitch)) s->setValue(float(*matrixPage) / float(kMatrixPages - 1));
    const bool matrix = *matrixShown != 0;
    struct Group { int32_t first, count; const int32_t* page; bool shownWithMatrix; };
    const Group groups[] = {{kFirstLeftSection, kLeftPages, left, false},
                            {kFirstRightSection, kRightPages, right, false},
                            {kFirstMatrixSection, kMatrixPages, matrixPage, true}};
    CFrame* f = getFrame();
    for (const Group& g : groups)
        for (int32_t i = 0; i < g.count; ++i) {
            Section* s = sections ? sections[g.first + i] : nullptr;
            if (!s) continue;
            // With the matrix off, one left and one right section are visible; with it on, only
            // the chosen matrix page. The rest join the frame hidden, so later switching needs
            // only setVisible().
            s->setVisible(matrix == g.shownWithMatrix && i == *g.page);
            if (f) f->addView(s);
        }
    if (matrix) {
        if (COnOffButton* b = getOnOffButton(kMatrixButton)) b->setValue(1.f);
        showMatrixStrip();
    }
}

// Looks for a switch first and falls back to a kick button. The result can be null, so callers
// test it.
CView* ModLSelector::stripControl(int32_t tag) const {
    if (CView* v = getHorizontalSwitch(tag)) return v;
    return getKickButton(tag);
}

void ModLSelector::showPanelStrip() {
    for (int32_t tag : kPanelStripTags)
        if (CView* v = stripControl(tag)) v->setVisible(true);
    if (CView* v = stripControl(kMatrixSwitch)) v->setVisible(false);
}

void ModLSelector::showMatrixStrip() {
    for (int32_t tag : kPanelStripTags)
        if (CView* v = stripControl(tag)) v->setVisible(false);
    if (CView* v = stripControl(kMatrixSwitch)) v->setVisible(true);
}

// Envelopes and LFOs take 16 parameters each. Page 1 starts at 113 + 16 = 129; the LFO base of 145
// already allows for pages counting from 2, so page 2 starts at 145 + 32 = 177.
ModLSelector::Block ModLSelector::leftBlock(int32_t page) {
    if (page <= 1) return {kEnvelope, 113 + 16 * page};
    if (page <= 3) return {kLfo, 145 + 16 * page};
    return {kStepModulator, 442};
}

// Continues where the left half's blocks end: envelopes at 145 and 161, LFOs at 209 and 225, the
// step block at 442 + 104 = 546.
ModLSelector::Block ModLSelector::rightBlock(int32_t page) {
    if (page <= 1) return {kEnvelope, 145 + 16 * page};
    if (page <= 3) return {kLfo, 177 + 16 * page};
    if (page == 4) return {kStepModulator, 546};
    return {kArpeggiator, 650};
}

static float* bufferOf(int32_t kind, float* env, float* lfo, float* step, float* arp) {
    switch (kind) {
        case ModLSelector::kEnvelope: return env;
        case ModLSelector::kLfo: return lfo;
        case ModLSelector::kStepModulator: return step;
        case ModLSelector::kArpeggiator: return arp;
        default: return nullptr;
    }
}

void ModLSelector::copy(const Block& block) {
    float* buffer = bufferOf(block.kind, envelopeValues, lfoValues, stepValues, arpValues);
    if (!buffer) return;
    for (int32_t i = 0; i < kBlockSize[block.kind]; ++i) buffer[i] = getParameter(block.first + i);
    clipboardKind = block.kind;
}

// Writes only when the last copied kind matches, so envelope values cannot land on LFO parameters
// and an empty clipboard changes nothing. The section is invalidated in either case.
void ModLSelector::paste(const Block& block, int32_t sectionId) {
    float* buffer = bufferOf(block.kind, envelopeValues, lfoValues, stepValues, arpValues);
    if (buffer && clipboardKind == block.kind) {
        for (int32_t i = 0; i < kBlockSize[block.kind]; ++i) {
            setParameter(block.first + i, buffer[i]);
            // The owning panel's controls follow on the next editor idle.
            sendToEditor(ToUIMessage{ToUIType::ParameterChanged, block.first + i, buffer[i]});
        }
    }
    if (sections && sections[sectionId]) sections[sectionId]->invalid();
}

void ModLSelector::setSectionVisible(int32_t id, bool visible) {
    if (sections && sections[id]) sections[id]->setVisible(visible);
}

void ModLSelector::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const float v = control->getValue();
    switch (control->getTag()) {
        case kLeftSwitch:
            // The old section must be hidden before the page changes, because its id is computed
            // from the page. Scaling by 4.99 instead of 5 keeps a full value of 1.0 on page 4.
            setSectionVisible(kFirstLeftSection + *left, false);
            *left = int32_t(v * 4.99f);
            setSectionVisible(kFirstLeftSection + *left, true);
            break;
        case kRightSwitch:
            setSectionVisible(kFirstRightSection + *right, false);
            *right = int32_t(v * 5.99f);
            setSectionVisible(kFirstRightSection + *right, true);
            break;
        case kMatrixSwitch:
            setSectionVisible(kFirstMatrixSection + *matrixPage, false);
            *matrixPage = int32_t(v * 4.99f);
            setSectionVisible(kFirstMatrixSection + *matrixPage, true);
            break;
        case kCopyLeft:
            if (v != 0.f) copy(leftBlock(*left));
            break;
        case kCopyRight:
            if (v != 0.f) copy(rightBlock(*right));
            break;
        case kPasteLeft:
            if (v != 0.f) paste(leftBlock(*left), kFirstLeftSection + *left);
            break;
        case kPasteRight:
            if (v != 0.f) paste(rightBlock(*right), kFirstRightSection + *right);
            break;
        case kMatrixButton: {
            const int32_t n = int32_t(v);
            // A repeated report of the stored state stops here.
            if (n == int32_t(*matrixShown)) break;
            const bool on = v != 0.f;
            // The page numbers stay untouched, so leaving the matrix brings back the same two
            // panels.
            setSectionVisible(kFirstMatrixSection + *matrixPage, on);
            setSectionVisible(kFirstLeftSection + *left, !on);
            setSectionVisible(kFirstRightSection + *right, !on);
            if (on) showMatrixStrip();
            else showPanelStrip();
            *matrixShown = on ? 1 : 0;
            break;
        }
        default:
            break;
    }
}
