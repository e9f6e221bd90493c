#include "editor/OpenWithDesktop.h"

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "platform/os/OpenExternal.h"

bool openWithDesktop(EventBus* bus, const std::string& target, const std::string& what) {
    std::string cause;
    if (os::openExternal(target, &cause)) return true;
    if (bus) {
        ShowMessageOkDialogEvent box(what + " cannot be opened: " + cause + ".");
        bus->publish(&box);
    }
    return false;
}
