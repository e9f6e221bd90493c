#pragma once
// An operation that waits for the user's answer to a dialog. Bound to a dialog id, it runs when that
// dialog closes with an accepting answer (Ok, Yes or Retry); when a run fails it asks again with a
// Retry/Cancel box of the same id that shows its error, so Retry runs it once more.
#include <cstdint>
#include <string>

#include "core/EventBus.h"

class MessageDialogCloseResultEvent;

class Action : public IEventProcessor {
public:
    // [GUI thread] Not subscribed yet: a concrete action subscribes itself to the close results.
    Action(EventBus* bus, int32_t dialogId) : bus(bus), dialogId(dialogId) {}
    // [GUI thread] Answers of other dialogs and refusing answers are ignored.
    void process(IEvent* event) override;
    // Leaves the bus.
    ~Action() override;
    // [GUI thread] Does the work; true on success.
    virtual bool execute(MessageDialogCloseResultEvent* answer) = 0;
    // [GUI thread] The error of the last failed run.
    virtual void getErrorText(std::string& text) = 0;

    int32_t getDialogId() const { return dialogId; }

protected:
    // [GUI thread] What concrete actions call when they are created.
    void subscribeToAnswers();
    // True for an action that runs on the texts of a text-entry dialog.
    virtual bool takesTexts() const { return false; }
    // [GUI thread] While execute runs: whether it runs as the answer to the Retry box this action showed
    // (Retry, or Return on that box), so that it repeats the failed request, not whatever is selected now.
    bool answersRetry() const { return runsAsRetry; }

    EventBus* bus;
    int32_t dialogId;

private:
    // Set while the Retry/Cancel box this action showed for its last failure is up.
    bool retryShown = false;
    bool runsAsRetry = false;
    bool showingRetry = false;  // while this action publishes its Retry box
};
