#pragma once
// The real window of a frame on an X11 display: events in, cairo drawing out, pop-up menus as
// override-redirect windows of their own; each says whose it is (WM_CLASS, _NET_WM_PID). A display
// whose connection breaks (its server ended, or cut the connection) does not end the process as Xlib
// would: the window counts as gone, its waits end, and lostDisplay() names the display, so that the
// host can keep what the user made and say so.
#include <atomic>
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
    // False once the window was closed, or lost with its display.
    bool pumpEvents(int waitMs) override;
    // [GUI thread] The display's name once its connection broke; null while it holds.
    const char* lostDisplay() const override;
    // [any thread, while the window is open] Shuts the connection's socket down: Xlib's next or current
    // wait on it fails, and the display is lost as if its server had cut it.
    void giveUpDisplay() override;
    // [any thread, while the GUI thread does not use the display] Reads what the server sent without
    // waiting, and takes a close request (WM_DELETE_WINDOW) of the window from the queue.
    bool takeCloseRequest() override;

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
    // [the thread of the Xlib call that found the connection broken: the GUI thread] Xlib's last
    // call for the display; the window is then gone, and every call on the display returns at once.
    static void onConnectionLost(Display* display, void* self);
    bool handleEvent(void* xevent);
    // [GUI thread] Makes the window's picture width x height pixels, keeping what it held.
    void sizePicture(unsigned width, unsigned height);
    CFrame* frame;
    Display* dpy = nullptr;
    unsigned long win = 0;
    unsigned long wmDelete = 0;
    CRect pending;
    // The window's last drawn picture, a pixmap on the server that is also the window's background: the
    // server repaints what another window uncovered from it by itself, also while this thread waits
    // (a question box or file chooser the desktop shows, a long action), so the editor never shows a hole.
    // None where the server has no memory for it: the window is then drawn on itself.
    unsigned long picture = 0;
    unsigned pictureWidth = 0, pictureHeight = 0;
    unsigned depth = 24;   // the window's
    unsigned long lastPressTime = 0;
    unsigned int lastPressButton = 0;
    int lastPressX = -100, lastPressY = -100;
    bool closed = false;
    std::atomic<bool> lost{false};
    std::atomic<int> connection{-1};  // the display's socket, for giveUpDisplay on another thread
    std::string displayName;
    std::string className;       // WM_CLASS's class of every window of ours
    unsigned long owner = 0;     // what our pop-up windows are transient for: our window, or the host's it is in
    bool ownsClipboard = false;
    std::string clipboardText;
};
