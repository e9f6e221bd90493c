#pragma once
// The root container of an editor, shown in an X11 window or rendered offscreen.
// Drawing try-locks the frame's lock, so a draw that meets a rebuild on another thread is
// skipped (not queued); the region is drawn at the next invalidation.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CViewContainer.h"
#include "platform/gui/IMouseObserver.h"
#include "platform/os/Mutex.h"

class IPlatformFrame;
class CBitmap;

enum CKnobMode { kCircularMode = 0, kRelativCircularMode, kLinearMode };

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor = nullptr);
    ~CFrame() override;

    // [GUI thread] Opens a real X11 window (a child of parentWindow when not 0). False without a display.
    bool open(unsigned long parentWindow = 0, const char* title = "Zelvo-1.5");
    void close();
    IPlatformFrame* getPlatformFrame() const { return platform.get(); }
    // The X11 window id, 0 when not open.
    unsigned long getNativeWindow() const;
    // [GUI thread] Handles pending window events, fires due timers and redraws dirty views.
    // Returns false once the window was closed by the user, or lost with its display.
    bool runEventsOnce(int waitMs);
    // [GUI thread] The name of the display the window was lost with, null while it has it (or has no
    // window).
    const char* lostDisplay() const;
    // [any thread, while the window is open] See IPlatformFrame::giveUpDisplay.
    void giveUpDisplay();
    // [any thread, while the window is open and the GUI thread does not use it] See
    // IPlatformFrame::takeCloseRequest.
    bool takeCloseRequest();

    // The frame's drawing lock: drawing only try-locks it.
    Mutex* getLock() { return &lock; }

    // [any thread] Draws the update region; false when skipped (empty, no context, lock busy).
    bool drawFrame(CDrawContext* context, const CRect& updateRect);
    void drawRect(CDrawContext* context, const CRect& updateRect) override { drawFrame(context, updateRect); }
    // [GUI thread] The frame's idle pass: runs the idle scheduler's due timers and this frame's queues and
    // idle views (IdleScheduler.h says which to use when), then paints what was invalidated.
    void idle();
    void invalidRect(const CRect& rect) override;
    void invalid() override { invalidRect(CRect(0, 0, size.getWidth(), size.getHeight())); }
    // Region invalidated since the last paint; cleared by takeInvalidRegion.
    CRect takeInvalidRegion();
    void setSize(CCoord width, CCoord height);

    // [GUI thread] Offscreen rendering of the whole frame at its own pixel size.
    CBitmap* renderToBitmap();
    bool renderToPng(const std::string& path);

    // Events from the window system, in frame coordinates.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    int32_t onKeyUp(VstKeyCode& key) override;
    void onMouseLeftWindow();

    void registerMouseObserver(IMouseObserver* o);
    void unregisterMouseObserver(IMouseObserver* o);
    size_t getMouseObserverCount() const { return mouseObservers.size(); }
    // Hooks hear each key before the focus view, the one registered last first.
    void registerKeyboardHook(IKeyboardHook* h);
    void unregisterKeyboardHook(IKeyboardHook* h);

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    // Moves the focus to the next (or previous) view that wants it.
    bool advanceNextFocusView(CView* from, bool reverse = false);
    // A modal view is added to the frame and receives every event while set; null removes it.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // [GUI thread] The clipboard: the system's CLIPBOARD selection while the frame has a window, else a
    // text kept for the process. Items: 0 or 1; item 0 is text (type kClipboardText).
    static constexpr int32_t kClipboardText = 1;
    bool setClipboardText(const std::string& utf8);
    int32_t getClipboardItemCount();
    int32_t getClipboardItemType(int32_t index);
    // The item's bytes; false when there is no such item.
    bool getClipboardData(int32_t index, std::string& bytes);

    // The size of pop-up menus' text and rows relative to 100 %: the editor's GUI scale.
    void setPopupScale(double s) { popupScale = s > 0 ? s : 1.0; }
    double getPopupScale() const { return popupScale; }
    void setKnobMode(CKnobMode m) { knobMode = m; }
    CKnobMode getKnobMode() const { return knobMode; }
    VSTGUIEditorInterface* getEditor() const { return editor; }
    void beginEdit(int32_t index) { if (editor) editor->beginEdit(index); }
    void endEdit(int32_t index) { if (editor) editor->endEdit(index); }

    void onViewRemoved(CView* view);
    bool isTypeOf(const std::string& name) const override { return name == "CFrame" || CViewContainer::isTypeOf(name); }

private:
    void idleViews();
    void stopPassing();
    void updateMouseOver(const CPoint& where, const CButtonState& buttons);
    Mutex lock;
    std::unique_ptr<IPlatformFrame> platform;
    VSTGUIEditorInterface* editor;
    std::vector<IMouseObserver*> mouseObservers;
    std::vector<IKeyboardHook*> keyboardHooks;
    CView* focusView = nullptr;
    CView* modalView = nullptr;
    CView* mouseOverView = nullptr;
    CKnobMode knobMode = kCircularMode;
    double popupScale = 1.0;
    CRect invalidRegion;
    uint64_t viewIdleEntry = 0;
    bool passing = false;  // has run an idle pass, so the scheduler's timers run from this frame's passes
};
