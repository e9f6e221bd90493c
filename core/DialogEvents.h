#pragma once
// Events of the editor frame and of the modal dialogs: key and activation notices, message-box and
// text-entry requests, their close results and the opened/closed notices.
#include "core/EventIds.h"
#include "core/EventTemplates.h"

#include <string>

#if __has_include("platform/gui/GuiTypes.h")
#include "platform/gui/GuiTypes.h"
#else
// The GUI toolkit's key record, for builds without the toolkit layer; the same layout as its own.
struct VstKeyCode {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};
#endif

// The toolkit's animation objects; message boxes only pass them on.
class IAnimationTarget;
class ITimingFunction;

// Buttons of the message box, as bits of a button set, and the result code each one closes it with.
namespace DialogButtons {
constexpr int32_t Ok = 1;        // result 0
constexpr int32_t Cancel = 2;    // result 1
constexpr int32_t Yes = 4;       // result 2
constexpr int32_t Retry = 8;     // result 5
constexpr int32_t No = 16;       // result 3
constexpr int32_t Extra = 32;    // result 4 (used by no request)
constexpr int32_t WebPage = 64;  // result 6: opens the product's web page
constexpr int32_t OkSet = Ok;
constexpr int32_t YesNoSet = Yes | No;
constexpr int32_t RetryCancelSet = Retry | Cancel;
constexpr int32_t ProgressSet = Cancel;
}  // namespace DialogButtons

namespace DialogResults {
constexpr int32_t Ok = 0;
constexpr int32_t Cancel = 1;
constexpr int32_t Yes = 2;
constexpr int32_t No = 3;
constexpr int32_t Extra = 4;
constexpr int32_t Retry = 5;
constexpr int32_t WebPage = 6;
// The results on which an action bound to a dialog runs.
constexpr bool isAccepting(int32_t result) { return result == Ok || result == Yes || result == Retry; }
}  // namespace DialogResults

class OnKeydownEvent : public NoParamEvent<EventIds::OnKeydown> {
public:
    OnKeydownEvent(const VstKeyCode& keyCode, int32_t result) : keyCode(keyCode), result(result) {}
    VstKeyCode keyCode;
    int32_t result;  // the editor frame's own handling of the key (2 or more: which view answered it)
};

class OnFrameActivateEvent : public NoParamEvent<EventIds::OnFrameActivate> {
public:
    explicit OnFrameActivateEvent(bool active) : active(active) {}
    virtual bool isActive() const { return active; }
    bool active;
};

// A request to open the message box. The text is borrowed for the publish call.
class ShowMessageDialogEvent : public NoParamEvent<EventIds::ShowMessageDialog> {
public:
    ShowMessageDialogEvent(const std::string* text, int32_t buttonSet, int32_t dialogId, std::string title,
                           void* owner = nullptr)
        : owner(owner), text(text), dialogId(dialogId), buttonSet(buttonSet), title(std::move(title)) {}

    virtual const std::string* getText() const { return text; }
    virtual int32_t getButtonKind() const { return buttonSet; }
    virtual int32_t getContextId() const { return dialogId; }
    virtual std::string getTitle() const { return title; }
    virtual void* getOwner() const { return owner; }
    virtual const std::string& getAnimationName() const { return animationName; }
    virtual IAnimationTarget* getAnimationTarget() const { return animationTarget; }
    virtual ITimingFunction* getTimingFunction() const { return timingFunction; }
    virtual void setResult(int32_t value) { result = value; }
    virtual int32_t getResult() const { return result; }
    // A progress box is the one kind the program closes by itself (CloseAsyncMessageDialogEvent).
    virtual bool isProgress() const { return false; }
    virtual void setAnimation(std::string name, IAnimationTarget* target, ITimingFunction* timing) {
        animationName = std::move(name);
        animationTarget = target;
        timingFunction = timing;
    }

    void* owner;
    const std::string* text;
    int32_t dialogId;
    int32_t buttonSet;
    std::string title;
    std::string animationName;
    IAnimationTarget* animationTarget = nullptr;
    ITimingFunction* timingFunction = nullptr;
    int32_t result = -1;
};

class ShowMessageOkDialogEvent : public ShowMessageDialogEvent {
public:
    ShowMessageOkDialogEvent(const std::string* text, int32_t dialogId, std::string title)
        : ShowMessageDialogEvent(text, DialogButtons::OkSet, dialogId, std::move(title)) {}
    // Keeps its own copy of the text, so the caller's string may go away before the publish.
    explicit ShowMessageOkDialogEvent(std::string ownText)
        : ShowMessageDialogEvent(nullptr, DialogButtons::OkSet, 0, std::string()), ownText(std::move(ownText)) {}

    const std::string* getText() const override { return text ? text : &ownText; }

    std::string ownText;
};

class ShowMessageYesNoDialogEvent : public ShowMessageDialogEvent {
public:
    using ShowMessageDialogEvent::ShowMessageDialogEvent;
};

class ShowMessageRetryCancelDialogEvent : public ShowMessageDialogEvent {
public:
    using ShowMessageDialogEvent::ShowMessageDialogEvent;
};

class ShowProgressDialogEvent : public ShowMessageDialogEvent {
public:
    using ShowMessageDialogEvent::ShowMessageDialogEvent;
    bool isProgress() const override { return true; }
};

class CloseMessageDialogEvent : public NoParamEvent<EventIds::CloseMessageDialog> {
public:
    CloseMessageDialogEvent() = default;
    explicit CloseMessageDialogEvent(bool asked) : askedEarlier(asked) {}
    // Set when this carries a CloseAsyncMessageDialogEvent to the next idle: it closes only the progress
    // box that was open when the close was asked for, never a box shown since or one that waits for an
    // answer (a report, a question).
    bool askedEarlier = false;
};

// Closes the open message box on the editor's next idle.
class CloseAsyncMessageDialogEvent : public NoParamEvent<EventIds::CloseAsyncMessageDialog> {};

class UpdateDialogButtonsEvent : public NoParamEvent<EventIds::UpdateDialogButtons> {
public:
    explicit UpdateDialogButtonsEvent(int32_t buttonSet) : buttonSet(buttonSet) {}
    int32_t buttonSet;
};

class MessageDialogUpdateTextEvent : public NoParamEvent<EventIds::MessageDialogUpdateText> {
public:
    explicit MessageDialogUpdateTextEvent(std::string text) : text(std::move(text)) {}
    std::string text;
};

// What the text-entry dialog consults on every edit; it keeps OK disabled while validate() is false.
class ITextEditValidator {
public:
    // [GUI thread] True when the text is acceptable; otherwise fills errorText.
    virtual bool validate(const std::string& text, const std::string& initialText, std::string& errorText,
                          bool acceptWithoutChecks) = 0;
    virtual ~ITextEditValidator() = default;
};

class ShowTextEditDialogEvent : public NoParamEvent<EventIds::ShowTextEditDialog> {
public:
    ShowTextEditDialogEvent(std::string initialText, std::string prompt, int32_t dialogId,
                            ITextEditValidator* validator, std::string title)
        : validator(validator), dialogId(dialogId), prompt(std::move(prompt)), initialText(std::move(initialText)),
          title(std::move(title)) {}

    std::string getInitialText() const { return initialText; }
    std::string getTitle() const { return title; }

    ITextEditValidator* validator;
    int32_t dialogId;
    std::string prompt;
    std::string initialText;
    std::string title;
};

// A message box closed: the owner given in the request, the pressed button's result code, the dialog id
// and the request's result value. Always followed by ModalDialogClosedEvent with the same id.
class MessageDialogCloseResultEvent : public SingleParamEvent<void, EventIds::MessageDialogCloseResult> {
public:
    MessageDialogCloseResultEvent(int32_t result, int32_t dialogId, void* owner = nullptr, int32_t resultValue = -1)
        : SingleParamEvent(owner), result(result), dialogId(dialogId), resultValue(resultValue) {}
    void* getOwner() const { return param; }

    int32_t result;
    int32_t dialogId;
    int32_t resultValue;
};

class TextMessageDialogCloseResultEvent : public MessageDialogCloseResultEvent {
public:
    TextMessageDialogCloseResultEvent(int32_t result, int32_t dialogId, std::string initialText,
                                      std::string enteredText, void* owner = nullptr)
        : MessageDialogCloseResultEvent(result, dialogId, owner, -1), initialText(std::move(initialText)),
          enteredText(std::move(enteredText)) {}

    std::string initialText;
    std::string enteredText;
};

class ModalDialogOpenedEvent : public NoParamEvent<EventIds::ModalDialogOpened> {
public:
    explicit ModalDialogOpenedEvent(int32_t dialogId) : dialogId(dialogId) {}
    int32_t dialogId;
};

class ModalDialogClosedEvent : public NoParamEvent<EventIds::ModalDialogClosed> {
public:
    explicit ModalDialogClosedEvent(int32_t dialogId) : dialogId(dialogId) {}
    int32_t dialogId;
};

class ShowConfigDialogEvent : public NoParamEvent<EventIds::ShowConfigDialog> {
public:
    explicit ShowConfigDialogEvent(int32_t dialogId = 8) : dialogId(dialogId) {}
    int32_t dialogId;
};
