#pragma once
// The real window of a frame on an X11 display: events in, cairo drawing out, pop-up menus as
// override-redirect windows of their own.
#include <cstdint>
#include <string>

#include "platform/gui/IPlatformFrame.h"

typedef struct _XDisplay Display;
class CFrame;

class X11Frame : public IPlatformFrame {
public:
    explicit X11Frame(CFrame* frame);
    ~X11Frame() override;
    // [GUI thread] Opens the display named by DISPLAY and a window of the frame's size.
    bool open(unsigned long parentWindow, const char* title);
    unsigned long window() const override { return win; }
    Display* display() const { return dpy; }
    // [GUI thread] Waits up to waitMs for events and handles all that are pending.
    // False once the window was closed.
    bool pumpEvents(int waitMs) override;

    void invalidRect(const CRect& rect) override;
    void flush() override;
    void setSize(const CRect& size) override;
    bool popupMenu(COptionMenu* menu, const CRect& anchorInFrame, COptionMenu*& chosenMenu, int32_t& chosenIndex) override;

    // [GUI thread] The CLIPBOARD selection: this window takes it over with a UTF-8 text and answers other
    // programs' requests from its event loop until another owner takes it.
    bool setClipboardText(const std::string& utf8) override;
    // [GUI thread] The current owner's text (our own without a round trip); false when there is none or
    // the owner does not answer within kClipboardWaitMs.
    bool getClipboardText(std::string& utf8) override;
    static constexpr int kClipboardWaitMs = 1000;

    // Milliseconds between two presses that make a double click.
    static constexpr long kDoubleClickMs = 400;

private:
    bool handleEvent(void* xevent);
    CFrame* frame;
    Display* dpy = nullptr;
    unsigned long win = 0;
    unsigned long wmDelete = 0;
    CRect pending;
    unsigned long lastPressTime = 0;
    unsigned int lastPressButton = 0;
    int lastPressX = -100, lastPressY = -100;
    bool closed = false;
    bool ownsClipboard = false;
    std::string clipboardText;
};
