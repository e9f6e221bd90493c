#include "library/Action.h"

#include "core/DialogEvents.h"
#include "platform/os/ThreadCheck.h"

void Action::process(IEvent* event) {
    ZELVO_EXPECT_THREAD(Gui, "Action::process");
    if (!event) return;
    if (event->getType() == EventIds::ShowMessageDialog) {
        // Another box of this id (a new question) asks a new request: the Retry box, if one was up, is
        // gone unanswered, and a Yes now is no Retry of it.
        if (!showingRetry && static_cast<ShowMessageDialogEvent*>(event)->getContextId() == dialogId) retryShown = false;
        return;
    }
    if (event->getType() != EventIds::MessageDialogCloseResult) return;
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
    runsAsRetry = answersRetryBox;
    const bool done = execute(answer);
    runsAsRetry = false;
    if (done) return;
    std::string error;
    getErrorText(error);
    ShowMessageRetryCancelDialogEvent retry(&error, DialogButtons::RetryCancelSet, dialogId, std::string());
    retryShown = true;
    showingRetry = true;
    if (bus) bus->publish(&retry);
    showingRetry = false;
}

Action::~Action() {
    if (bus) bus->unsubscribeAll(this);
}

void Action::subscribeToAnswers() {
    if (!bus) return;
    bus->subscribe(EventIds::MessageDialogCloseResult, this);
    bus->subscribe(EventIds::ShowMessageDialog, this);
}
