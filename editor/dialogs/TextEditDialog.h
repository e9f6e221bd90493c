#pragma once
// The one-line text entry box (section 35): a prompt, a text field and a red error line in the
// message box's panel, with Ok and Cancel. A request (ShowTextEditDialogEvent) may name a
// validator; while it refuses the text, Ok is disabled and Return does nothing. The answer is a
// TextMessageDialogCloseResultEvent with the entered text. Everything runs on the GUI thread.
#include "editor/dialogs/MessageBoxDialog.h"

class CTextEdit;

class TextEditDialog : public MessageBoxDialog {
public:
    static constexpr int32_t kSectionId = 35;
    static constexpr int32_t kTextFieldTag = 7;
    static constexpr int32_t kMaxCharacters = 36;  // UTF-8 characters, not bytes

    // [GUI thread] Builds the message box's panel, then the prompt, field and error line.
    TextEditDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background);
    ~TextEditDialog() override;
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker); dialogs own no parameter.
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
        return new TextEditDialog(effect, sectionId, rect, frame, background);
    }

    using MessageBoxDialog::valueChanged;
    // [GUI thread] The field's text changed (every keystroke) or a button was pressed.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Answers with the field's text as it is; the validator is forgotten.
    void close(int32_t result) override;
    // [GUI thread] Event id 7 only; the message box's events are not for this dialog.
    void process(IEvent* event) override;

    CTextEdit* getTextField() const { return textField; }
    CTextLabel* getPromptLabel() const { return promptLabel; }
    CTextLabel* getErrorLabel() const { return errorLabel; }
    const std::string& getInitialText() const { return initialText; }

    bool isTypeOf(const std::string& name) const override { return name == "TextEditDialog" || MessageBoxDialog::isTypeOf(name); }

private:
    // Shows the verdict: the error line, Ok enabled or not, the accept flag.
    void showVerdict(bool acceptable, const std::string& error);

    ITextEditValidator* validator = nullptr;
    std::string initialText;
    CTextLabel* promptLabel = nullptr;
    CTextLabel* errorLabel = nullptr;
    CTextEdit* textField = nullptr;
};
