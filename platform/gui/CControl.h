#pragma once
// A view with a value, a tag for its listener and, separately, the absolute parameter index
// it edits (-1 for none). Edits nest: only the outermost begin and end reach the listener and
// the frame.
#include "platform/gui/CView.h"

class CControl;

class IControlListener {
public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
    // A press with a modifier key or the right button, offered before the control acts on it;
    // non-zero means the listener handled it and the control leaves its value alone.
    virtual int32_t controlModifierClicked(CControl* control, const CButtonState& buttons) { return 0; }
};

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other);

    virtual void setValue(float v);
    float getValue() const { return value; }
    virtual void setValueNormalized(float v);
    float getValueNormalized() const;
    virtual void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    virtual void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    virtual void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    virtual void setTag(int32_t t) { tag = t; }
    int32_t getTag() const { return tag; }
    virtual void setParameterIndex(int32_t index) { parameterIndex = index; }
    virtual int32_t getParameterIndex() const { return parameterIndex; }
    void setListener(IControlListener* l) { listener = l; }
    IControlListener* getListener() const { return listener; }
    void setWheelInc(float v) { wheelInc = v; }
    float getWheelInc() const { return wheelInc; }

    // [GUI thread] Tells the listener (and, with a parameter index, the frame) an edit begins.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }
    // True during an edit that is one step of a series (a wheel notch, an arrow key): a listener may
    // take the steps of one burst on the same control as one edit.
    bool isSteppedEdit() const { return steppedEdit; }
    // Reports the current value to the listener.
    virtual void valueChanged();
    // Keeps the value inside min..max.
    void bounceValue();
    // The reset-to-default press: left button alone, double click or Control as the only
    // modifier. True when the press was consumed (even if the value already was the default).
    bool checkDefaultValue(const CButtonState& buttons);

    bool isTypeOf(const std::string& name) const override { return name == "CControl" || CView::isTypeOf(name); }

protected:
    bool steppedEdit = false;
    IControlListener* listener;
    int32_t tag;
    int32_t parameterIndex = -1;
    float value = 0.f;
    float vmin = 0.f, vmax = 1.f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
    int32_t editing = 0;
};
