/*
 * Holds a control's value and brackets user changes so that listener and frame see them as whole
 * edits. Such a change runs beginEdit, the new value, valueChanged, then endEdit. setValue alone
 * marks the control dirty without calling the listener.
 */
#include "platform/gui/CControl.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

CControl::CControl(const CRect& s, IControlListener* l, int32_t t, CBitmap* bg) : CView(s), listener(l), tag(t) {
    if (bg) setBackground(bg);
    setWantsFocus(true);
}

CControl::CControl(const CControl& o)
    : CView(o), listener(o.listener), tag(o.tag), parameterIndex(o.parameterIndex), value(o.value), vmin(o.vmin), vmax(o.vmax),
      defaultValue(o.defaultValue), wheelInc(o.wheelInc) {}

// A changed value marks the control for the frame's next idle, so values set from outside (a
// parameter changed by the host) are drawn without each caller invalidating the control.
void CControl::setValue(float v) {
    if (v != value) setDirty(true);
    value = v;
}

void CControl::setValueNormalized(float v) {
    v = std::clamp(v, 0.f, 1.f);
    // With vmin 2 and vmax 6, 0.25 gives 3.
    setValue(vmin + v * getRange());
}

float CControl::getValueNormalized() const {
    float r = getRange();
    // An empty range reads as 0 instead of dividing by zero.
    return r == 0.f ? 0.f : (value - vmin) / r;
}

void CControl::beginEdit() {
    if (editing++ > 0) return;
    if (listener) listener->controlBeginEdit(this);
    if (parameterIndex >= 0)
        if (CFrame* f = getFrame()) f->beginEdit(parameterIndex);
}

void CControl::endEdit() {
    // An unmatched end stops at zero, so the count never goes negative. After two begins, the
    // first end (2 to 1) is silent and the second notifies, frame first, the reverse of beginEdit.
    if (editing == 0 || --editing > 0) return;
    if (parameterIndex >= 0)
        if (CFrame* f = getFrame()) f->endEdit(parameterIndex);
    if (listener) listener->controlEndEdit(this);
}

void CControl::valueChanged() {
    if (listener) listener->valueChanged(this);
}

// Ordering the bounds keeps std::clamp valid when vmin lies above vmax.
void CControl::bounceValue() { value = std::clamp(value, std::min(vmin, vmax), std::max(vmin, vmax)); }

bool CControl::checkDefaultValue(const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton) return false;
    bool onlyControl = buttons.getModifierState() == kControl;
    if (!buttons.isDoubleClick() && !onlyControl) return false;
    if (value != defaultValue) {
        beginEdit();
        value = defaultValue;
        valueChanged();
        endEdit();
        invalid();
    }
    return true;
}
