#include "editor/dialogs/EscapeKey.h"

#include <utility>

#include "platform/gui/CFrame.h"
#include "platform/gui/CView.h"
#include "platform/gui/CViewContainer.h"

EscapeKey::EscapeKey(CView* dialog, std::function<void()> cancel) : dialog(dialog), cancel(std::move(cancel)) {}

EscapeKey::~EscapeKey() { stop(); }

void EscapeKey::watch(CFrame* frame) {
    stop();
    if (!frame) return;
    // Registered last, so asked first: the dialog shown last lies above the others.
    frame->registerKeyboardHook(this);
    watched = frame;
}

void EscapeKey::stop() {
    if (watched) watched->unregisterKeyboardHook(this);
    watched = nullptr;
}

int32_t EscapeKey::onKeyDown(const VstKeyCode& code, CFrame* frame) {
    if (code.virt != VKEY_ESCAPE || !frame) return -1;
    // Hidden, inside a hidden panel or out of the window: not the user's to answer.
    if (dialog->CView::getFrame() != frame) return -1;
    for (const CView* v = dialog; v && v != frame; v = v->getParentView())
        if (!v->isVisible()) return -1;
    if (CView* focus = frame->getFocusView()) {
        CViewContainer* own = dialog->asViewContainer();
        if (focus == dialog || (own && own->isChild(focus, true))) {
            // A field being edited drops its edit first: Cancel keeps nothing of it.
            if (focus->isTypeOf("CTextEdit")) {
                VstKeyCode key = code;
                focus->onKeyDown(key);
            }
            if (frame->getFocusView() == focus) frame->setFocusView(nullptr);
        }
    }
    cancel();
    return 1;
}
