#pragma once
// The base of everything drawn in a frame. A view's size is in the coordinates of its parent
// container; mouse positions given to a view are in the same coordinates.
#include <string>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"

class CDrawContext;
class CBitmap;
class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);
    ~CView() override;

    // [GUI thread] drawing; draw ends by clearing the dirty flag.
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect) { draw(context); }

    // [GUI thread] mouse, in parent coordinates.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
    // distance: positive away from the user (wheel up).
    virtual bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) { return false; }
    // [GUI thread] keys: 1 handled, -1 not handled.
    virtual int32_t onKeyDown(VstKeyCode& key) { return -1; }
    virtual int32_t onKeyUp(VstKeyCode& key) { return -1; }

    virtual void setDirty(bool state = true) { dirty = state; }
    bool isDirty() const { return dirty; }
    // Marks the whole view for redrawing at the frame's next idle.
    virtual void invalid();
    virtual void invalidRect(const CRect& rect);

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    const CRect& getMouseableArea() const { return mouseableArea; }
    void setMouseableArea(const CRect& r) { mouseableArea = r; }
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual bool sizeToFit() { return false; }
    // The view's rectangle in frame coordinates.
    CRect getFrameRect() const;
    CPoint frameToLocal(const CPoint& p) const;  // frame coordinates to this view's parent coordinates

    virtual void setMouseEnabled(bool enable);
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }
    virtual void setTransparency(bool t) { transparent = t; }
    bool getTransparency() const { return transparent; }
    void setAlphaValue(float a) { alpha = a; invalid(); }
    float getAlphaValue() const { return alpha; }
    void setWantsFocus(bool w) { wantsFocus = w; }
    bool getWantsFocus() const { return wantsFocus; }
    virtual void takeFocus() {}
    virtual void looseFocus() {}

    // Idle calls: while set, the frame calls onIdle on every idle pass (before it redraws the
    // dirty views), as long as the view is attached to it.
    void setWantsIdle(bool state) { idleWanted = state; }
    bool wantsIdle() const { return idleWanted; }
    // [GUI thread]
    virtual void onIdle() {}

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    virtual void setDisabledBackground(CBitmap* bitmap);
    CBitmap* getDisabledBackground() const { return disabledBackground; }
    // The disabled background while mouse-disabled and one is set, else the background.
    CBitmap* getDrawBackground() const;

    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    // [GUI thread] Told of every view taken out of its parent, before it leaves: what holds views
    // beyond their frame's life (the animator) lets them go. One listener; null for none.
    using RemovalListener = void (*)(const CView* view);
    static void setRemovalListener(RemovalListener listener);
    bool isAttached() const { return parentView != nullptr; }
    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const;

    virtual bool isTypeOf(const std::string& name) const { return name == "CView"; }
    virtual CView* newCopy() const { return new CView(*this); }
    virtual CViewContainer* asViewContainer() { return nullptr; }


protected:
    CRect size;
    CRect mouseableArea;
    CView* parentView = nullptr;
    CBitmap* background = nullptr;
    CBitmap* disabledBackground = nullptr;
    bool dirty = false;
    bool mouseEnabled = true;
    bool visible = true;
    bool transparent = false;
    bool wantsFocus = false;
    bool idleWanted = false;
    float alpha = 1.f;
};
