#include "library/Action.h"

#include "core/DialogEvents.h"
#include "platform/os/ThreadCheck.h"

void Action::process(IEvent* event) {
    ZELVO_EXPECT_THREAD(Gui, "Action::process");
    if (!event || event->getType() != EventIds::MessageDialogCloseResult) return;
    auto* answer = static_cast<MessageDialogCloseResultEvent*>(event);
    if (answer->dialogId != dialogId || !DialogResults::isAccepting(answer->result)) return;
    if (execute(answer)) return;
    std::string error;
    getErrorText(error);
    ShowMessageRetryCancelDialogEvent retry(&error, DialogButtons::RetryCancelSet, dialogId, std::string());
    if (bus) bus->publish(&retry);
}

Action::~Action() {
    if (bus) bus->unsubscribeAll(this);
}

void Action::subscribeToAnswers() {
    if (bus) bus->subscribe(EventIds::MessageDialogCloseResult, this);
}
