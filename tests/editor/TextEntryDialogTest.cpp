// The text entry box: a request with or without a validator, the verdict on the initial text and on
// every keystroke (error line, Ok enabled, Return), the 36-character limit counted in UTF-8
// characters, and the answer carrying the entered text.
#include <gtest/gtest.h>

#include <string>

#include "DialogTestRig.h"
#include "editor/dialogs/TextEditDialog.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CTextEdit.h"

using namespace edtest;

namespace {

// A folder-name rule as the browser's validators apply: 1 to 24 characters, no separators; a
// rename accepts the unchanged name.
struct NameValidator : ITextEditValidator {
    // Holds one entry per check as text|reference|flag: "Pads||1" is the check of an initial text,
    // "S|Pads|0" one made after a keystroke with "Pads" as the starting name.
    std::vector<std::string> calls;
    // The verdict is read back from error, so the caller has to pass in an empty string; leftover
    // text would turn a good name into a refusal.
    bool validate(const std::string& text, const std::string& reference, std::string& error, bool initial) override {
        calls.push_back(text + "|" + reference + "|" + (initial ? "1" : "0"));
        // Comes before the other rules, so an initial or unchanged name passes even if it breaks
        // them. Without the test for an empty reference, an empty text would equal it and pass
        // instead of being reported as empty.
        if (initial || (!reference.empty() && text == reference)) return true;
        size_t n = CTextEdit::utf8Length(text);
        if (n == 0) error = "Name is empty";
        else if (n > 24) error = "Name is longer than 24 characters";
        else if (text.find_first_of("/\\") != std::string::npos) error = "Name must not contain / or \\";
        return !error.empty() ? false : true;
    }
};

struct TextRig : DialogRig {
    TextEditDialog* dialog = nullptr;
    explicit TextRig(int32_t si = 1) : DialogRig(si) {
        dialog = new TextEditDialog(&effect, TextEditDialog::kSectionId, editorRect(), frame, nullptr);
        frame->addView(dialog);
    }
    // The event is a local and the tests look at the dialog right after this returns, so they
    // count on publish delivering at once. The validator goes in as a bare pointer and has to live
    // until the box is answered.
    void request(const std::string& initial, ITextEditValidator* v, int32_t id = 12) {
        ShowTextEditDialogEvent e(initial, "Folder name:", id, v, "Rename folder");
        effect.bus.publish(&e);
    }
    CTextEdit* field() const { return dialog->getTextField(); }
    // Button 0 is Ok and button 1 is Cancel; a refused text shows as an Ok that takes no mouse
    // input.
    bool okEnabled() const { return dialog->getButton(0)->getMouseEnabled(); }
    void backspace(int n) { for (int i = 0; i < n; ++i) key(VKEY_BACK); }
};

TEST(TextEntryDialog, RequestShowsPromptTitleTextAndTakesTheFocus) {
    TextRig rig;
    NameValidator v;
    rig.request("Pads", &v);
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getTitleLabel()->getText(), "Rename folder");
    EXPECT_EQ(rig.dialog->getPromptLabel()->getText(), "Folder name:");
    EXPECT_EQ(rig.field()->getText(), "Pads");
    EXPECT_EQ(rig.frame->getFocusView(), rig.field());
    EXPECT_FALSE(rig.dialog->getMessageLabel()->isVisible());
    EXPECT_TRUE(rig.dialog->getButton(0)->isVisible());
    EXPECT_TRUE(rig.dialog->getButton(1)->isVisible());
    // One check has run so far, with an empty reference; the checks after keystrokes get the
    // initial text as their reference.
    EXPECT_EQ(v.calls, std::vector<std::string>{"Pads||1"});
    EXPECT_EQ(rig.log->joined(), "opened 12");
    EXPECT_TRUE(rig.okEnabled());
    // Return answers at once with Yes and the unchanged name.
    EXPECT_EQ(rig.key(VKEY_RETURN), 1);
    // The first number of a close entry is the way of closing, the second the request's id. In
    // these tests 0 is the Ok button, 1 Cancel, 2 Return and 3 Escape.
    EXPECT_EQ(rig.log->joined(), "opened 12 | close 2 12 | closed 12");
    EXPECT_EQ(rig.log->entered, std::vector<std::string>{"Pads"});
    EXPECT_FALSE(rig.dialog->isVisible());
}

TEST(TextEntryDialog, TypingIsCheckedOnEveryKeystroke) {
    struct Row { std::string typed; bool acceptable; std::string error; };
    const Row rows[] = {
        {"Strings", true, ""},
        {"Str/ings", false, "Name must not contain / or \\"},
        {"Back\\slash", false, "Name must not contain / or \\"},
        {"", false, "Name is empty"},
        {"abcdefghijklmnopqrstuvwxy", false, "Name is longer than 24 characters"},
        {"abcdefghijklmnopqrstuvwx", true, ""},
    };
    // A new rig and validator for each row keep the text, verdict and recorded calls of one row
    // out of the next.
    for (const Row& r : rows) {
        TextRig rig;
        NameValidator v;
        rig.request("Pads", &v);
        // Four deletions empty the field, and each is a checked edit. The row that types nothing
        // is judged by the last of them, recorded as "|Pads|0".
        rig.backspace(4);
        rig.type(r.typed);
        EXPECT_EQ(rig.field()->getText(), r.typed);
        EXPECT_EQ(v.calls.back(), r.typed + "|Pads|0");
        EXPECT_EQ(rig.dialog->getErrorLabel()->getText(), r.error) << r.typed;
        EXPECT_EQ(rig.okEnabled(), r.acceptable) << r.typed;
        EXPECT_EQ(rig.dialog->getAcceptFlag(), r.acceptable) << r.typed;
        // Drops the "opened 12" line, so what follows is compared with the closing lines alone.
        rig.log->lines.clear();
        EXPECT_EQ(rig.key(VKEY_RETURN), 1);
        if (r.acceptable) {
            EXPECT_EQ(rig.log->joined(), "close 2 12 | closed 12") << r.typed;
            EXPECT_EQ(rig.log->entered.back(), r.typed);
        } else {
            // The refused Return was still consumed (key gave 1), but it must neither publish an
            // answer nor close the box.
            EXPECT_TRUE(rig.log->lines.empty()) << r.typed;
            EXPECT_TRUE(rig.dialog->isVisible());
            rig.clickView(rig.dialog->getButton(0));  // disabled Ok does nothing
            EXPECT_TRUE(rig.log->lines.empty()) << r.typed;
            EXPECT_EQ(rig.key(VKEY_ESCAPE), 1);     // Escape answers with any text
            EXPECT_EQ(rig.log->joined(), "close 3 12 | closed 12") << r.typed;
            EXPECT_EQ(rig.log->entered.back(), r.typed);
        }
    }
}

TEST(TextEntryDialog, WithoutValidatorAnyTextIsAcceptedAndOkAnswersIt) {
    TextRig rig;
    rig.request("x", nullptr);
    rig.backspace(1);
    EXPECT_TRUE(rig.okEnabled());
    EXPECT_EQ(rig.dialog->getErrorLabel()->getText(), "");
    rig.log->lines.clear();
    rig.clickView(rig.dialog->getButton(0));
    EXPECT_EQ(rig.log->joined(), "close 0 12 | closed 12");
    EXPECT_EQ(rig.log->entered, std::vector<std::string>{""});

    // The same dialog is asked again under another id, which shows that the answer carries the id
    // of the current request and not the first one.
    rig.request("y", nullptr, 13);
    rig.log->lines.clear();
    rig.clickView(rig.dialog->getButton(1));
    EXPECT_EQ(rig.log->joined(), "close 1 13 | closed 13");
}

TEST(TextEntryDialog, ThirtySevenCharactersCannotBeTyped) {
    TextRig rig;
    rig.request("", nullptr);
    rig.type(std::string(40, 'a'));
    EXPECT_EQ(rig.field()->getText(), std::string(36, 'a'));

    // Characters, not bytes: 36 two-byte letters fit.
    rig.request("", nullptr);
    // The letter takes two bytes in UTF-8, so the 36 that fit make 72 bytes; a limit counted in
    // bytes would stop at 18 letters.
    for (int i = 0; i < 40; ++i) rig.key(0, 0xE9);  // é
    EXPECT_EQ(CTextEdit::utf8Length(rig.field()->getText()), 36u);
    EXPECT_EQ(rig.field()->getText().size(), 72u);

    // A longer initial text is shown whole and can be shortened, but not lengthened.
    rig.request(std::string(40, 'b'), nullptr);
    EXPECT_EQ(rig.field()->getText().size(), 40u);
    rig.backspace(1);
    EXPECT_EQ(rig.field()->getText().size(), 39u);
    // At 39 characters the text is still over 36, so the limit refuses the insertion although one
    // character was just removed.
    rig.type("c");
    EXPECT_EQ(rig.field()->getText().size(), 39u);
}

TEST(TextEntryDialog, EachRequestStartsWithItsOwnVerdict) {
    TextRig rig;
    NameValidator v;
    rig.request("Pads", &v);
    rig.type("/");
    EXPECT_FALSE(rig.okEnabled());
    rig.png("text_entry_dialog_error.png");
    rig.key(VKEY_ESCAPE);

    // Refuses the initial text as well, which NameValidator never does, so this request has to
    // open with its error shown and Ok disabled.
    struct Refuses : ITextEditValidator {
        bool validate(const std::string&, const std::string&, std::string& e, bool) override {
            e = "A folder of this name exists";
            return false;
        }
    } refuses;
    rig.request("Leads", &refuses, 14);
    EXPECT_EQ(rig.dialog->getErrorLabel()->getText(), "A folder of this name exists");
    EXPECT_FALSE(rig.okEnabled());
    rig.key(VKEY_ESCAPE);

    // Follows a refused request on the same dialog: neither the old error line nor the disabled Ok
    // may carry over.
    rig.request("Bass", &v, 15);
    EXPECT_EQ(rig.dialog->getErrorLabel()->getText(), "");
    EXPECT_TRUE(rig.okEnabled());
    EXPECT_TRUE(rig.dialog->getAcceptFlag());
}

TEST(TextEntryDialog, ValidatorIsForgottenWhenTheBoxCloses) {
    // The requester may destroy its validator as soon as it has the answer.
    struct Requester : IEventProcessor {
        NameValidator validator;
        bool answered = false;
        size_t callsAtAnswer = 0;
        void process(IEvent*) override {
            answered = true;
            // Fixes the count at the moment of the answer; a check made later would push the
            // vector's size past it.
            callsAtAnswer = validator.calls.size();
        }
    } requester;
    TextRig rig;
    rig.effect.bus.subscribe(EventIds::MessageDialogCloseResult, &requester);
    for (int32_t closeBy : {0, 1}) {  // Cancel button, Escape
        requester.answered = false;
        rig.request("Pads", &requester.validator);
        rig.type("2");
        if (closeBy == 0) rig.clickView(rig.dialog->getButton(1));
        else rig.key(VKEY_ESCAPE);
        ASSERT_TRUE(requester.answered);
        // Typing and losing the focus are two ways a closed box could still reach the old
        // validator, so both are tried before the counts are compared.
        rig.type("3");
        rig.frame->setFocusView(nullptr);
        EXPECT_EQ(requester.validator.calls.size(), requester.callsAtAnswer);
    }
    rig.effect.bus.unsubscribeAll(&requester);
    // Messages for the message box are not for this dialog.
    std::string text = "hello";
    ShowMessageOkDialogEvent ok(&text, 3, "t");
    rig.effect.bus.publish(&ok);
    EXPECT_FALSE(rig.dialog->isVisible());
}

TEST(TextEntryDialog, RendersAtTheLargestScale) {
    TextRig rig(3);
    NameValidator v;
    rig.request("Pads", &v);
    rig.backspace(4);
    // The slash makes the name invalid, so the picture includes the error line.
    rig.type("Warm/Pads");
    rig.png("text_entry_dialog_scale2.png");
    // Scale index 3 stands for a factor of 2 here, so the field's 280 units become 560 pixels.
    EXPECT_EQ(rig.field()->getViewSize().getWidth(), (480 - 200) * 2);
}

}  // namespace
