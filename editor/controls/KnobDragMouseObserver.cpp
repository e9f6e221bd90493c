/*
 * Turns a press on a knob or slider into a drag that can write the control's modulation id into
 * another parameter. Two fixed tables map parameters to source and destination ids; the press uses
 * them to decide which kinds of field to collect, the moves update the candidates' states, and the
 * release looks up the id again for the field it hits. The candidate vector is shared with the
 * overlay, which reads it whenever showDrag rebuilds the picture, and the overlay's visibility
 * marks a running drag for the move and release handlers.
 */
#include "editor/controls/KnobDragMouseObserver.h"

#include "core/EffectBase.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "core/UIMessages.h"
#include "editor/controls/DraggedParameterUndoItem.h"
#include "editor/Section.h"
#include "editor/controls/HighlightView.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "storage/Bank.h"

namespace {

constexpr int32_t kPresetBrowserSection = 34;

// Controls that are modulation sources: parameter, source id.
const std::map<int32_t, int32_t>& sourceMap() {
    static const std::map<int32_t, int32_t> map = {
        {P::macro1, 26}, {P::macro2, 27}, {P::macro3, 28}, {P::macro4, 29}, {P::bend_wheel, 16}, {P::mod_wheel, 17},
    };
    return map;
}

// Controls that are modulation destinations: parameter, destination id. The repeated panels
// (oscillators, envelopes, LFOs) follow the first one's pattern, b parameters and d destinations on.
std::map<int32_t, int32_t> makeTargetMap() {
    std::map<int32_t, int32_t> m = {
        {P::glide, 221}, {P::x_comp, 144}, {P::volume, 145},
        {P::flt1_cut, 45}, {P::flt1_res, 46}, {P::flt2_cut, 47}, {P::flt2_res, 48}, {P::flt_balance, 49},
        {P::chr_delay, 122}, {P::del_timeL, 130}, {P::del_timeR, 131}, {P::del_fback, 132}, {P::del_color, 133},
        {P::del_wide, 134}, {P::del_modulate, 135}, {P::del_rate, 136}, {P::del_wet, 137},
        {P::rev_pretime, 138}, {P::rev_decay, 139}, {P::rev_damp, 140}, {P::rev_color, 141}, {P::rev_wide, 142},
        {P::rev_wet, 143},
        {P::stp1_rate, 222}, {P::stp2_rate, 223}, {P::arp_length, 215}, {P::arp_swing, 216},
    };
    for (int32_t i = 0; i < 9; ++i) m[P::eq_low_frq + i] = 146 + i;   // equaliser
    for (int32_t i = 0; i < 4; ++i) m[P::mix_osc1 + i] = 1 + i;       // oscillator mixer
    for (int32_t i = 0; i < 6; ++i) m[P::shp_drive + i] = 110 + i;    // shaper
    for (int32_t i = 0; i < 6; ++i) m[P::phs_freq + i] = 116 + i;     // phaser
    // These runs need consecutive parameter indexes. Here i from 0 to 6 gives 123 to 129, filling
    // the gap between 122 and 130 listed above.
    for (int32_t i = 0; i < 7; ++i) m[P::chr_fback + i] = 123 + i;    // chorus after its delay
    // Macros are in both tables: macro1 is source 26 and destination 217, so dragging one can
    // offer both kinds of field.
    for (int32_t i = 0; i < 4; ++i) m[P::macro1 + i] = 217 + i;       // macros
    for (int32_t n = 0; n < 4; ++n) {
        // Ten ids per oscillator: the third (n = 2) starts at 25, so its ctrlB gets 27, and the
        // four blocks fill 5 to 44. The wave ids lie apart, at 224 to 227.
        const int32_t b = P::osc_stride * n, d = 5 + 10 * n;
        // (parameter of the first oscillator, destination offset); note and fine both move the pitch.
        const int32_t osc[][2] = {{P::osc1_note, 0},  {P::osc1_fine, 0},  {P::osc1_ctrlA, 1}, {P::osc1_ctrlB, 2},
                                  {P::osc1_phase, 3}, {P::osc1_wtmix, 4}, {P::osc1_udet, 5},  {P::osc1_uden, 6},
                                  {P::osc1_uwid, 7},  {P::osc1_pan, 8},   {P::osc1_mixto, 9}};
        for (auto [p, q] : osc) m[b + p] = d + q;
        m[b + P::osc1_wave] = 224 + n;
    }
    for (int32_t n = 0; n < 4; ++n) {
        // Eight ids per envelope: the second starts at 58 and the fourth ends at 81, just below
        // the first LFO id, 82.
        const int32_t b = P::env_stride * n, d = 50 + 8 * n;
        const int32_t env[] = {P::env1_att, P::env1_dec, P::env1_sus,  P::env1_slt,
                               P::env1_sll, P::env1_rel, P::env1_amt1, P::env1_amt2};
        for (int32_t k = 0; k < 8; ++k) m[b + env[k]] = d + k;
    }
    for (int32_t n = 0; n < 4; ++n) {
        const int32_t b = P::lfo_stride * n, d = 82 + 7 * n;
        const int32_t lfo[] = {P::lfo1_rate, P::lfo1_sym, P::lfo1_phase, P::lfo1_form, P::lfo1_amp, P::lfo1_amt1, P::lfo1_amt2};
        for (int32_t k = 0; k < 7; ++k) m[b + lfo[k]] = d + k;
    }
    return m;
}

const std::map<int32_t, int32_t>& targetMap() {
    static const std::map<int32_t, int32_t> map = makeTargetMap();
    return map;
}

// -1 is free as the no-entry mark because the ids in both tables are positive; callers test for >=
// 0.
int32_t lookUp(const std::map<int32_t, int32_t>& map, int32_t index) {
    auto it = map.find(index);
    return it == map.end() ? -1 : it->second;
}

}  // namespace

int32_t KnobDragMouseObserver::sourceIdOf(int32_t parameterIndex) { return lookUp(sourceMap(), parameterIndex); }
int32_t KnobDragMouseObserver::destinationIdOf(int32_t parameterIndex) { return lookUp(targetMap(), parameterIndex); }

// The overlay receives the address of candidates, so this object has to stay in place and alive
// until detachOverlay has run. The frame owns the overlay; the pointer here is only borrowed.
KnobDragMouseObserver::KnobDragMouseObserver(CFrame* f, EffectBase* c) : frame(f), controller(c) {
    CRect whole(0, 0, frame->getWidth(), frame->getHeight());
    overlay = new DragDropHiglightView(whole, controller->getBitmap(DragDropHiglightView::kHighlightBitmap), &candidates,
                                       controller->getScaleFactor());
    frame->addView(overlay);
}

// The frame may be gone by now: whoever closes it detaches the overlay first.
KnobDragMouseObserver::~KnobDragMouseObserver() = default;

void KnobDragMouseObserver::detachOverlay() {
    if (!frame) return;
    if (overlay) frame->removeView(overlay, true);
    // From here the mouse handlers and lowerOverlay return early, since each of them tests this
    // pointer.
    overlay = nullptr;
    frame->unregisterMouseObserver(this);
    dragged = nullptr;
    candidates.clear();
}

void KnobDragMouseObserver::lowerOverlay() {
    if (!frame || !overlay) return;
    // Taken out without releasing, then put back first.
    overlay->remember();
    // The removal gives up one reference; the one added above keeps the view alive and passes to
    // the frame on insertion.
    frame->removeView(overlay, true);
    frame->insertView(overlay, 0);
}

bool KnobDragMouseObserver::isDragButton(const CButtonState& buttons) const {
    if (buttons.isDoubleClick()) return false;
    const int32_t pressed = buttons.getButtonState();
    if (pressed == kRButton) return true;
    return pressed == kLButton && (buttons.getModifierState() & kAlt);
}

// Searches the frame's direct children and one level inside visible containers. Matches are added
// to candidates without clearing it, so calls for both kinds accumulate; dragged and lineStart
// change only when something was found.
bool KnobDragMouseObserver::collect(const char* kind, CControl* control, const CPoint& where, CPoint& lineStart) {
    std::vector<CView*> taken;
    for (int32_t i = 0; i < frame->getNbViews(); ++i) {
        CView* child = frame->getView(i);
        if (!child->isVisible()) continue;
        if (child->isTypeOf(kind)) {
            taken.push_back(child);
        } else if (CViewContainer* section = child->asViewContainer()) {
            for (int32_t k = 0; k < section->getNbViews(); ++k)
                if (section->getView(k)->isTypeOf(kind)) taken.push_back(section->getView(k));
        }
    }
    if (taken.empty()) return false;
    dragged = control;
    const CRect r = control->getFrameRect();
    lineStart = CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A slider's line starts where it was taken along its length.
    if (control->isTypeOf("CSlider")) lineStart.y = where.y;
    // Frame coordinates, because the fields sit in different sections and are compared with the
    // pointer's frame position.
    for (CView* view : taken) candidates.push_back({view->getFrameRect(), DragCandidate::kIdle});
    return true;
}

CMouseEventResult KnobDragMouseObserver::onMouseDown(CFrame*, const CPoint& where, const CButtonState& buttons) {
    if (!frame || !overlay || !isDragButton(buttons)) return kMouseEventNotHandled;
    // No drag starts on the preset browser's panel, which covers the synth panels while shown.
    if (Section* browser = controller->getSection(kPresetBrowserSection); browser && browser->isVisible() && browser->getAlphaValue() > 0)
        return kMouseEventNotHandled;
    CView* hit = frame->getViewAt(where, true, true);
    if (!hit || !(hit->isTypeOf("CKnob") || hit->isTypeOf("CSlider"))) return kMouseEventNotHandled;
    auto* control = static_cast<CControl*>(hit);
    candidates.clear();
    const int32_t index = control->getParameterIndex();
    CPoint start;
    if (sourceIdOf(index) >= 0) collect("HighlightSrcView", control, where, start);
    if (destinationIdOf(index) >= 0) collect("HighlightTrgView", control, where, start);
    if (candidates.empty()) return kMouseEventNotHandled;
    overlay->showDrag(start, where);
    overlay->setVisible(true);
    overlay->invalid();
    return kMouseEventHandled;
}

CMouseEventResult KnobDragMouseObserver::onMouseMoved(CFrame*, const CPoint& where, const CButtonState&) {
    if (!overlay || !overlay->isVisible()) return kMouseEventNotHandled;
    // States change before setCurrentPoint, which rebuilds the frames from them. The right and
    // bottom edges are excluded: a field from x 10 to 30 contains 10 but not 30, so neighbours
    // sharing an edge are not both marked.
    for (DragCandidate& c : candidates) {
        const bool inside = where.x >= c.rect.left && where.x < c.rect.right && where.y >= c.rect.top && where.y < c.rect.bottom;
        if (inside && c.state == DragCandidate::kIdle) c.state = DragCandidate::kUnderPointer;
        else if (!inside && c.state == DragCandidate::kUnderPointer) c.state = DragCandidate::kIdle;
    }
    if (dragged) overlay->setCurrentPoint(where);
    return kMouseEventHandled;
}

CMouseEventResult KnobDragMouseObserver::onMouseUp(CFrame*, const CPoint& where, const CButtonState&) {
    if (!overlay || !overlay->isVisible()) return kMouseEventNotHandled;
    if (dragged) candidates.clear();
    overlay->invalid();
    overlay->setVisible(false);
    // The overlay, which spans the whole frame, is hidden before this lookup, and the marks are
    // mouse-disabled, so the lookup passes false where the press passes true.
    CView* hit = frame->getViewAt(where, true, false);
    if (hit && dragged && hit->isTypeOf("HighlightView")) {
        const int32_t index = dragged->getParameterIndex();
        // The kind of field picks the table. A volume control dropped on a source field gets -1,
        // as it is only a destination, and nothing is written.
        const int32_t id = hit->isTypeOf("HighlightSrcView") ? sourceIdOf(index) : destinationIdOf(index);
        if (id >= 0) {
            const int32_t field = static_cast<HighlightView*>(hit)->getParameterIndex();
            Bank* bank = controller->getBank();
            ParameterInfo* info = bank ? bank->getParameterInfo(field) : nullptr;
            const float before = info ? info->value.load() : controller->getParameter(field);
            controller->pushUndoItem(new DraggedParameterUndoItem(field, before, controller));
            // Ids are stored as steps of about 1/999: destination 145 becomes 0.145145, source 26
            // becomes 0.026026.
            const float v = float(id) * 0.001001001f;
            controller->setParameter(field, v);
            controller->showParameterStatus(field);
            controller->sendToEditor(ToUIMessage{ToUIType::ParameterChanged, field, v});
            controller->sendToEditor(ToUIMessage{ToUIType::RedrawFrame, 0, 0.f});
        }
    }
    dragged = nullptr;
    return kMouseEventHandled;
}
