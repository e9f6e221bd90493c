/*
 * Asks the user for one line of text inside the panel that MessageBoxDialog builds. A show event
 * loads the texts and validator, has the starting text judged and presents the dialog; each later
 * change of the field is judged again in valueChanged. Both paths end in showVerdict, which keeps
 * the accept flag, the error line and the first button in step. close() hides the dialog, then
 * publishes the answer before the closed notice.
 */
#include "editor/dialogs/TextEditDialog.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CTextEdit.h"

namespace {
constexpr CColor kTextColour{206, 221, 230, 255};
constexpr CColor kErrorColour{255, 128, 128, 255};
constexpr CColor kFieldColour{36, 42, 52, 255};
}  // namespace

TextEditDialog::TextEditDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background)
    : MessageBoxDialog(controller, sectionId, rect, frame, background) {
    // Layout is in unscaled pixels: with W = 500 the prompt and the field both span 100 to 400,
    // and the error line runs on to 450.
    const CCoord W = unscaledPanelWidth();
    messageLabel->setVisible(false);

    auto styleLabel = [this](CTextLabel* label, const CColor& colour) {
        label->setTransparency(true);
        label->setFont(font);
        label->setFontColor(colour);
    };
    promptLabel = addTextLabel(CRect(100, 76, W - 100, 88), "", kLeftText, kNoFrame, panel);
    styleLabel(promptLabel, kTextColour);
    errorLabel = addTextLabel(CRect(100, 125, W - 50, 143), "", kLeftText, kNoFrame, panel);
    styleLabel(errorLabel, kErrorColour);

    textField = addTextEdit(100, 95, W - 200, 18, kTextFieldTag, false);
    textField->setText("");
    textField->setMaxLength(kMaxCharacters);
    // Reports each keystroke to valueChanged, so the verdict follows the typing instead of waiting
    // for the edit to end.
    textField->setImmediateTextChange(true);
    textField->setBackColor(kFieldColour);
    textField->setFrameColor(kFieldColour);
    textField->setFont(font);
    textField->setFontColor(kTextColour);
    textField->setTextInset(CPoint(5, 1));
    panel->addView(textField);

    if (buttons[0]) buttons[0]->setVisible(true);
    if (buttons[1]) buttons[1]->setVisible(true);
    // Set by hand to match the two buttons just made visible; process() never changes the set.
    buttonMask = DialogButtons::Ok | DialogButtons::Cancel;
    if (EventBus* bus = getEventBus()) bus->subscribe(EventIds::ShowTextEditDialog, this);
}

TextEditDialog::~TextEditDialog() {
    if (EventBus* bus = getEventBus()) bus->unsubscribeAll(this);
}

void TextEditDialog::showVerdict(bool acceptable, const std::string& error) {
    accept = acceptable;
    errorLabel->setText(acceptable ? std::string() : error);
    if (buttons[0]) {
        buttons[0]->setMouseEnabled(acceptable);
        buttons[0]->invalid();
    }
    errorLabel->invalid();
}

void TextEditDialog::process(IEvent* event) {
    if (!event || event->getType() != EventIds::ShowTextEditDialog) return;
    auto* e = static_cast<ShowTextEditDialogEvent*>(event);
    validator = e->validator;
    dialogId = e->dialogId;
    initialText = e->getInitialText();
    textField->setText(initialText);
    promptLabel->setText(e->prompt);
    title = e->getTitle();
    titleLabel->setText(title);

    std::string error;
    // No validator means any text is accepted. This opening check passes an empty second argument
    // and true; checks while typing pass the initial text and false.
    bool acceptable = !validator || validator->validate(initialText, std::string(), error, true);
    showVerdict(acceptable, error);

    textField->setWantsFocus(true);
    presentDialog(textField);
}

void TextEditDialog::valueChanged(CDrawContext* context, CControl* control) {
    if (!control) return;
    if (control->getTag() != kTextFieldTag) {
        MessageBoxDialog::valueChanged(context, control);
        return;
    }
    // A report from the field while the dialog is hidden must not alter the verdict.
    if (!validator || !isVisible()) return;
    std::string error;
    bool acceptable = validator->validate(textField->getText(), initialText, error, false);
    showVerdict(acceptable, error);
}

void TextEditDialog::close(int32_t result) {
    validator = nullptr;
    // Copied before hiding, so the answer holds the text as it stood when close() was called.
    std::string entered = textField->getText();
    // Hiding takes the focus from the field, which may report its text once more: the validator is
    // already forgotten, so that report changes nothing.
    hideDialog();
    const int32_t id = dialogId;
    // The entered text goes out with every result, Cancel included, so a subscriber has to look at
    // the result first.
    TextMessageDialogCloseResultEvent answer(result, id, initialText, entered, nullptr);
    publish(answer);
    ModalDialogClosedEvent closed(id);
    publish(closed);
    owner = nullptr;
    dialogId = 0;
}
