#pragma once
// Escape answers a shown dialog as its Cancel (or Close) button does. While the dialog is shown it
// watches its frame's keys ahead of the focused view, so that Escape closes it also while one of
// its text fields is being edited (the edit is dropped, as Escape drops it in a lone field). A
// dialog shown above it later, such as a question it asked, sees the key first. GUI thread only.
#include <functional>

#include "platform/gui/IMouseObserver.h"

class CFrame;
class CView;

class EscapeKey : public IKeyboardHook {
public:
    // dialog: the view that is shown and hidden; cancel: what the dialog's Cancel button does.
    EscapeKey(CView* dialog, std::function<void()> cancel);
    ~EscapeKey() override;
    EscapeKey(const EscapeKey&) = delete;
    EscapeKey& operator=(const EscapeKey&) = delete;

    // [GUI thread] The dialog is being shown in frame: Escape is watched there from now on, before
    // the dialogs shown earlier.
    void watch(CFrame* frame);
    // [GUI thread] The dialog is hidden: Escape is no longer its.
    void stop();

    int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) override;

private:
    CView* dialog;
    std::function<void()> cancel;
    CFrame* watched = nullptr;
};
