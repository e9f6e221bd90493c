// Actions bound to a dialog id: they run on accepting answers only, and a failed run asks again in
// a Retry/Cancel box of the same id, whose Retry runs the action once more.
#include <gtest/gtest.h>

#include <string>

#include "DialogTestRig.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "library/Action.h"
#include "platform/gui/CKickButton.h"

using namespace edtest;

namespace {

struct CountingAction : Action {
    int runs = 0;
    int failuresLeft = 0;
    CountingAction(EventBus* bus, int32_t id) : Action(bus, id) { subscribeToAnswers(); }
    bool execute(MessageDialogCloseResultEvent*) override {
        ++runs;
        if (failuresLeft == 0) return true;
        --failuresLeft;
        return false;
    }
    void getErrorText(std::string& text) override { text = "Cannot rename folder " + std::to_string(runs); }
};

void answer(EventBus& bus, int32_t result, int32_t id) {
    MessageDialogCloseResultEvent e(result, id);
    bus.publish(&e);
}

TEST(DialogAction, RunsOnlyOnAcceptingAnswersOfItsDialog) {
    struct Row { int32_t result; int32_t id; int runs; };
    const Row rows[] = {
        {0, 7, 1}, {2, 7, 1}, {5, 7, 1},            // Ok, Yes, Retry
        {1, 7, 0}, {3, 7, 0}, {4, 7, 0}, {6, 7, 0}, // Cancel, No, Save As, web page
        {0, 8, 0}, {2, 0, 0},                       // other dialogs
    };
    for (const Row& r : rows) {
        EventBus bus;
        CountingAction action(&bus, 7);
        answer(bus, r.result, r.id);
        EXPECT_EQ(action.runs, r.runs) << "result " << r.result << " id " << r.id;
    }
}

TEST(DialogAction, DestroyedActionLeavesTheBus) {
    EventBus bus;
    {
        CountingAction action(&bus, 7);
        EXPECT_EQ(bus.subscriberCount(EventIds::MessageDialogCloseResult), 1u);
    }
    EXPECT_EQ(bus.subscriberCount(EventIds::MessageDialogCloseResult), 0u);
    answer(bus, 0, 7);  // nothing left to call
}

TEST(DialogAction, FailureAsksAgainWithRetryThroughTheSameDialog) {
    DialogRig rig;
    auto* dialog = new MessageBoxDialog(&rig.effect, MessageBoxDialog::kSectionId, rig.editorRect(), rig.frame, nullptr);
    rig.frame->addView(dialog);
    CountingAction action(&rig.effect.bus, 7);
    action.failuresLeft = 2;

    std::string question = "Rename the folder?";
    ShowMessageYesNoDialogEvent ask(&question, DialogButtons::YesNoSet, 7, "Rename");
    rig.effect.bus.publish(&ask);
    rig.log->lines.clear();

    rig.clickView(dialog->getButton(3));  // Yes: the action runs and fails
    EXPECT_EQ(action.runs, 1);
    EXPECT_EQ(rig.log->joined(), "close 2 7 | show 7 10 Cannot rename folder 1 | closed 7 | opened 7");
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getDialogId(), 7);
    EXPECT_EQ(dialog->getMessageLabel()->getText(), "Cannot rename folder 1");
    EXPECT_EQ(dialog->getTitleLabel()->getText(), "");
    EXPECT_TRUE(dialog->getButton(2)->isVisible());
    EXPECT_TRUE(dialog->getButton(1)->isVisible());
    rig.png("message_dialog_action_retry.png");

    rig.clickView(dialog->getButton(2));  // Retry: fails again, asks again
    EXPECT_EQ(action.runs, 2);
    EXPECT_EQ(dialog->getDialogId(), 7);
    EXPECT_EQ(dialog->getMessageLabel()->getText(), "Cannot rename folder 2");

    rig.clickView(dialog->getButton(2));  // Retry: succeeds
    EXPECT_EQ(action.runs, 3);
    EXPECT_FALSE(dialog->isVisible());

    // Cancel in a Retry box ends it without a run.
    action.failuresLeft = 1;
    rig.effect.bus.publish(&ask);
    rig.clickView(dialog->getButton(3));
    EXPECT_EQ(action.runs, 4);
    rig.log->lines.clear();
    rig.clickView(dialog->getButton(1));
    EXPECT_EQ(action.runs, 4);
    EXPECT_EQ(rig.log->joined(), "close 1 7 | closed 7");
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
