#pragma once
// What a frame needs of the window system it is shown in.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/GuiTypes.h"

class CFrame;
class COptionMenu;

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // [GUI thread] Region to repaint soon, in frame coordinates.
    virtual void invalidRect(const CRect& rect) = 0;
    // [GUI thread] Paint every invalid region now.
    virtual void flush() = 0;
    virtual void setSize(const CRect& size) = 0;
    // [GUI thread] Shows a menu as a real pop-up hanging from the bottom-left of anchorInFrame (a
    // control's rectangle, or an empty one at a point) where all its items can be reached, and
    // waits for the choice. False when dismissed.
    virtual bool popupMenu(COptionMenu* menu, const CRect& anchorInFrame, COptionMenu*& chosenMenu, int32_t& chosenIndex) = 0;
    // The native window id, 0 when there is none.
    virtual unsigned long window() const { return 0; }
    // [GUI thread] Waits up to waitMs for events and handles all that are pending. False once the window was
    // closed, or lost with its display.
    virtual bool pumpEvents(int waitMs) { return true; }
    // [GUI thread] The name of the display the window was lost with (its server ended or cut the
    // connection), null while the window has its display. Such a window is closed, but not by the user.
    virtual const char* lostDisplay() const { return nullptr; }
    // [any thread, while the window is open] Shuts the window's connection to its display down: a call
    // waiting on a display that does not answer returns, and the window counts as lost.
    virtual void giveUpDisplay() {}
    // [any thread, while the window is open and the GUI thread does not use it] Whether a close request
    // of the window is waiting to be handled; it is taken. Never waits on the display.
    virtual bool takeCloseRequest() { return false; }
    // [GUI thread] The system clipboard as text; false when the platform has none.
    virtual bool setClipboardText(const std::string& utf8) { return false; }
    virtual bool getClipboardText(std::string& utf8) { return false; }
};

// [GUI thread] A real window for frame on the X11 display named by DISPLAY (a child of parentWindow when
// not 0); null without a display. Defined with the X11 window, so that the frame needs only this header.
std::unique_ptr<IPlatformFrame> openX11Frame(CFrame* frame, unsigned long parentWindow, const char* title);
