#pragma once
// The editor's one message box (section 36): a translucent backdrop over the whole editor with a
// centred panel showing a title, a text and a row of buttons. Anything may open it by publishing
// ShowMessageDialogEvent (or a variant) on the event bus; the answer comes back on the bus as
// MessageDialogCloseResultEvent followed by ModalDialogClosedEvent. Everything runs on the GUI thread.
#include <cstdint>
#include <string>

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "editor/Section.h"
#include "platform/gui/IMouseObserver.h"

class CFontDesc;
class CKickButton;

class MessageBoxDialog : public Section, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 36;
    static constexpr int32_t kPanelBitmap = 908;
    static constexpr int32_t kButtonBitmap = 905;
    static constexpr int32_t kButtonCount = 7;
    static constexpr const char* kHomePage = "https://www.tovlinsound.com/zelvo";

    // One button of the row: its image in the button strip, its place and what it answers.
    enum class Column { Centre, Right, Left, WideRight };
    struct ButtonRow {
        int32_t tag;
        int32_t sourceX;  // pixels at scale 1 in bitmap 905
        Column column;
        int32_t width;    // scale 1
        int32_t maskBit;
        int32_t result;
    };
    static const ButtonRow kButtons[kButtonCount];

    // [GUI thread] rect covers the whole editor; background may be null. Subscribes to the show,
    // close, text and button events of the controller's bus.
    MessageBoxDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background);
    ~MessageBoxDialog() override;
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker); dialogs own no parameter.
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
        return new MessageBoxDialog(effect, sectionId, rect, frame, background);
    }

    // [GUI thread] The editor's message box among the frame's views; null when it has none.
    static MessageBoxDialog* inFrame(CFrame* frame);

    // [GUI thread] Shows exactly the buttons whose bit is set in mask.
    virtual void setButtons(int32_t mask);
    // [GUI thread] Hides the dialog and publishes the answer, then the closed notice.
    virtual void close(int32_t result);

    using Section::valueChanged;
    // [GUI thread] A button was pressed (value above 0) or released.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Return answers Yes while the accept flag is set, Escape answers No.
    int32_t onKeyDown(VstKeyCode& key) override;
    // [GUI thread] Events of ids 2, 3, 4, 5 and 6.
    void process(IEvent* event) override;

    bool getAcceptFlag() const { return accept; }
    void setAcceptFlag(bool on) { accept = on; }
    int32_t getDialogId() const { return dialogId; }
    int32_t getButtonMask() const { return buttonMask; }
    const std::string& getTitle() const { return title; }
    const std::string& getMessage() const { return message; }
    CViewContainer* getPanel() const { return panel; }
    CTextLabel* getTitleLabel() const { return titleLabel; }
    CTextLabel* getMessageLabel() const { return messageLabel; }
    CKickButton* getButton(int32_t tag) const { return tag >= 0 && tag < kButtonCount ? buttons[tag] : nullptr; }

    // How the Open Web Page button reaches the browser; tests replace it. Null restores the default.
    // False when the page could not be handed on; cause then says why.
    using PageOpener = bool (*)(const std::string& url, std::string* cause);
    static void setPageOpener(PageOpener opener);

    bool isTypeOf(const std::string& name) const override { return name == "MessageBoxDialog" || Section::isTypeOf(name); }

protected:
    // The font of every text of the dialogs: "Arial" 12, 18 or 24 for scale index 1, 2 or 3.
    static CFontDesc* makeDialogFont(int32_t scaleIndex);
    // The panel's size divided by the scale factor (W and H of the layout).
    CCoord unscaledPanelWidth() const;
    CCoord unscaledPanelHeight() const;
    void publish(IEvent& event);
    // Shows the dialog: the opened notice, visible, redrawn, keys routed to it.
    void presentDialog(CView* focus);
    // Hides it, stops its animations and stops taking keys.
    void hideDialog();
    // True while close() publishes its answer: a show request arriving then (an action asking
    // again) is kept and shown once the closed notice is out.
    bool isClosing() const { return closing > 0; }
    // Runs a show request kept during a close, if any.
    void showPendingRequest();

    struct KeyHook : IKeyboardHook {
        MessageBoxDialog* dialog = nullptr;
        int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) override;
    };

    std::string title;
    std::string message;
    int32_t dialogId = 0;
    void* owner = nullptr;
    int32_t requestValue = -1;
    int32_t buttonMask = 0;
    bool accept = true;
    CTextLabel* titleLabel = nullptr;
    CTextLabel* messageLabel = nullptr;
    CViewContainer* panel = nullptr;
    CKickButton* buttons[kButtonCount] = {};
    CFontDesc* font = nullptr;
    KeyHook keyHook;
    CFrame* hookedFrame = nullptr;
    int32_t closing = 0;
    // Each box shown gets the next number; a close asked for while one is shown names it, so that a
    // close carried to the next idle leaves alone the box shown meanwhile.
    uint32_t shownSerial = 0;
    uint32_t askedToClose = 0;
    bool showingProgress = false;

private:
    struct ShowRequest {
        std::string text;
        std::string title;
        std::string animationName;
        IAnimationTarget* animationTarget = nullptr;
        ITimingFunction* timingFunction = nullptr;
        void* owner = nullptr;
        int32_t buttonSet = 0;
        int32_t dialogId = 0;
        int32_t result = -1;
        bool progress = false;
    };
    void show(const ShowRequest& request);
    // Ends the request's animation objects (if any): told finished, then released.
    void endObjectAnimation(bool canceled);
    static void releaseObjects(ShowRequest& request);
    bool hasPending = false;
    // The running progress animation's objects, one reference each (the dialog owns them).
    IAnimationTarget* runningTarget = nullptr;
    ITimingFunction* runningTiming = nullptr;
    std::string runningName;
    bool runningStarted = false;
    ShowRequest pending;
};
