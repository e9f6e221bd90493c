#pragma once
// An editor object of one instance, created through the descriptor's GUI procedure.
#include <cstdint>

class AaxEffectModel;

class AaxEditor {
public:
    virtual ~AaxEditor() = default;
    // [GUI thread]
    virtual void attach(AaxEffectModel* parameters) = 0;
    virtual void openView(void* nativeParent) = 0;
    virtual void closeView() = 0;
    virtual void onIdle() = 0;
    // [GUI thread] What a host of this platform layer may ask of an open view: its size in
    // pixels, whether it is still shown (a window the user closed is not), and its picture as a
    // PNG file. False when there is no view.
    virtual bool getViewSize(int32_t* width, int32_t* height) const { (void)width, (void)height; return false; }
    virtual bool isViewShown() const { return false; }
    virtual bool snapshotView(const char* pngPath) { (void)pngPath; return false; }
    // [GUI thread] The name of the display the view's window went away with (its X server ended or
    // cut the connection): the view is no longer shown, but the user did not close it. Null otherwise.
    virtual const char* lostDisplay() const { return nullptr; }
    // [any thread, also a signal handler] The host must stop now: every wait for the user the editor
    // is in or starts later (a pop-up menu, a chooser or question the desktop shows) ends at once
    // as a dismissal, so that control comes back to the host. Takes no lock and allocates nothing.
    virtual void endUserWaits() {}
    // [any thread] The host must stop and the view's display does not answer: its connection is shut
    // down, so that a call of the GUI thread that waits on the display (a flush of drawing the server
    // no longer reads) returns. The view then counts as lost with its display. Call it only while the
    // view is open.
    virtual void giveUpDisplay() {}
    // [any thread, while the view is open and the GUI thread is out of the editor] Whether the user
    // asked to close the view's window (a window manager's close request) and the GUI thread has not
    // handled the request: it is taken then, for a host whose GUI thread waits elsewhere (on an output
    // nobody reads) to act on it. Never waits on the display.
    virtual bool takeCloseRequest() { return false; }
};
