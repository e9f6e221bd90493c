#pragma once
// Hears every mouse event of a frame before its views. An observer that answers
// kMouseEventHandled takes the event: the views do not see it.
#include "platform/gui/GuiTypes.h"

class CView;
class CFrame;

class IMouseObserver {
public:
    virtual ~IMouseObserver() = default;
    virtual void onMouseEntered(CView* view, CFrame* frame) {}
    virtual void onMouseExited(CView* view, CFrame* frame) {}
    // where is in frame coordinates.
    virtual CMouseEventResult onMouseMoved(CFrame* frame, const CPoint& where, const CButtonState& buttons) { return kMouseEventNotHandled; }
    virtual CMouseEventResult onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons) { return kMouseEventNotHandled; }
    virtual CMouseEventResult onMouseUp(CFrame* frame, const CPoint& where, const CButtonState& buttons) { return kMouseEventNotHandled; }
};

// Sees key presses before the focus view; answers 1 when it took the key, -1 otherwise.
class IKeyboardHook {
public:
    virtual ~IKeyboardHook() = default;
    virtual int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) = 0;
};

// What a frame tells its editor; the defaults do nothing.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(int32_t parameterIndex) {}
    virtual void endEdit(int32_t parameterIndex) {}
};
