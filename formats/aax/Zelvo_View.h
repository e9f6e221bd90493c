#pragma once
// The editor's frame as the shell creates it on the host's window: keys the frame does not
// consume reach the instance's event bus, and activation moves the focus to the top bar.
#include "platform/gui/CFrame.h"

class EventBus;
class Zelvo_Parameters;

class Zelvo_View : public CFrame {
public:
    // [GUI thread] parentWindow: the host's native window (0 for a top-level window of our own).
    Zelvo_View(const CRect& size, Zelvo_Parameters* parameters, unsigned long parentWindow, EventBus* bus, VSTGUIEditorInterface* editor);

    // [GUI thread] A key the frame answered with more than 1 is published as OnKeydownEvent and handled.
    int32_t onKeyDown(VstKeyCode& key) override;
    // [GUI thread] Turning active publishes OnFrameActivateEvent {true}.
    void onActivate(bool active);

    CFrame* asFrame() { return this; }
    // Visible and not fully transparent.
    bool isShown() const { return isVisible() && getAlphaValue() > 0.f; }
    // [GUI thread] Opens the frame as a child of the stored native window (once). Without a
    // display the frame stays offscreen; false then.
    bool attachToParent();
    // [GUI thread] Keeps the frame offscreen: attachToParent then does nothing.
    void setOffscreen(bool offscreen) { offscreenOnly = offscreen; }
    bool isAttached() const { return getNativeWindow() != 0; }

private:
    Zelvo_Parameters* parameters;
    unsigned long parentWindow;
    EventBus* bus;
    bool active = false;
    bool offscreenOnly = false;
    bool attachTried = false;
};
