/*
 * Hands a target to the operating system's opener and turns a failure into a message box on the
 * event bus; one helper words the text.
 */
#include "editor/OpenWithDesktop.h"

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "platform/os/OpenExternal.h"

std::string cannotBeOpenedText(const std::string& what, const std::string& cause) { return what + " cannot be opened: " + cause + "."; }

bool openWithDesktop(EventBus* bus, const std::string& target, const std::string& what) {
    std::string cause;
    if (os::openExternal(target, &cause)) return true;
    if (bus) {
        ShowMessageOkDialogEvent box(cannotBeOpenedText(what, cause));
        bus->publish(&box);
    }
    return false;
}
