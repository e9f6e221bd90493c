#include "library/Action.h"

#include "core/DialogEvents.h"
#include "platform/os/ThreadCheck.h"

void Action::process(IEvent* event) {
    ZELVO_EXPECT_THREAD(Gui, "Action::process");
    if (!event || event->getType() != EventIds::MessageDialogCloseResult) return;
    auto* answer = static_cast<MessageDialogCloseResultEvent*>(event);
    if (answer->dialogId != dialogId) return;
    // Any close of this dialog id ends the Retry box this action showed, if one was up.
    const bool answersRetryBox = retryShown;
    retryShown = false;
    if (!DialogResults::isAccepting(answer->result)) return;
    // A request's texts are kept for its Retry alone: an answer without texts of its own that is not the
    // Retry of that box (a box of another kind under the same id, long after Cancel) must not carry out
    // the refused request again.
    if (takesTexts() && !answersRetryBox && !dynamic_cast<TextMessageDialogCloseResultEvent*>(answer)) return;
    if (execute(answer)) return;
    std::string error;
    getErrorText(error);
    ShowMessageRetryCancelDialogEvent retry(&error, DialogButtons::RetryCancelSet, dialogId, std::string());
    retryShown = true;
    if (bus) bus->publish(&retry);
}

Action::~Action() {
    if (bus) bus->unsubscribeAll(this);
}

void Action::subscribeToAnswers() {
    if (bus) bus->subscribe(EventIds::MessageDialogCloseResult, this);
}
