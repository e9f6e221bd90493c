/*
 * Passes key and activation events on to a bus that may be null, and tries at most once to open
 * the native window.
 */
#include "formats/aax/Zelvo_View.h"

#include "core/DialogEvents.h"
#include "core/EventBus.h"

Zelvo_View::Zelvo_View(const CRect& size, Zelvo_Parameters* parameters, unsigned long parentWindow, EventBus* bus,
                       VSTGUIEditorInterface* editor)
    : CFrame(size, editor), parameters(parameters), parentWindow(parentWindow), bus(bus) {}

int32_t Zelvo_View::onKeyDown(VstKeyCode& key) {
    int32_t result = CFrame::onKeyDown(key);
    // A result of 3, say, goes on to become 1 even without a bus.
    if (result <= 1) return result;
    OnKeydownEvent e(key, result);
    if (bus) bus->publish(&e);
    return 1;
}

void Zelvo_View::onActivate(bool state) {
    bool wasActive = active;
    active = state;
    // Repeated activations publish once; only turning inactive re-arms the event.
    if (state && !wasActive && bus) {
        OnFrameActivateEvent e(true);
        bus->publish(&e);
    }
}

bool Zelvo_View::attachToParent() {
    if (offscreenOnly) return false;
    if (isAttached()) return true;
    if (attachTried) return false;   // no display: stays offscreen, not retried on every rebuild
    attachTried = true;
    return open(parentWindow, "Zelvo-1.5");
}
