/*
 * Shows one message box at a time in a panel that is built hidden and refilled for each request.
 * Requests come as bus events through process; show fills the labels, buttons and animation, and
 * presentDialog opens the box. A button or key leads to close, which hides the box, publishes the
 * result and then the closed notice. A request that arrives while those answers are going out
 * waits in pending until close is done. Animation objects handed over with a request belong to the
 * box, which must release them once whether they ran, were cancelled or never started.
 */
#include "editor/dialogs/MessageBoxDialog.h"

#include "editor/OpenWithDesktop.h"
#include "platform/gui/AnimationTarget.h"
#include "platform/gui/Animator.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/os/OpenExternal.h"

namespace {

constexpr CColor kBackdrop{32, 32, 32, 192};
constexpr CColor kPanelFill{60, 68, 80, 245};
constexpr CColor kTextColour{206, 221, 230, 255};
constexpr int32_t kLabelStyle = kNoFrame;
// Long texts (a parser's error, the notice about a missing program) break between words at the
// panel's width instead of losing both ends.
constexpr int32_t kMessageStyle = kNoFrame | kNoAntialiasText | kWordWrapStyle;
// Panel size at scale 1 when the panel image is missing.
constexpr CCoord kPanelWidth = 480;
constexpr CCoord kPanelHeight = 220;
// A progress box's animation keeps the dialog redrawing for this long (ms).
constexpr uint32_t kAnimationMs = 1000;
// A progress box driven by animation objects runs until they end it; this only bounds it (ms).
constexpr uint32_t kObjectAnimationMs = 24u * 3600u * 1000u;

// Shared by all message boxes of the process, since it lives outside the class.
MessageBoxDialog::PageOpener pageOpener = &os::openExternal;

}  // namespace

// Tags in table order; the panel receives them in the order of kAddOrder.
const MessageBoxDialog::ButtonRow MessageBoxDialog::kButtons[kButtonCount] = {
    // tag  source x  column              width  mask                      result
    {0, 1007, Column::Centre,    64,  DialogButtons::Ok,      DialogResults::Ok},
    {1, 671,  Column::Right,     64,  DialogButtons::Cancel,  DialogResults::Cancel},
    {2, 1073, Column::Centre,    64,  DialogButtons::Retry,   DialogResults::Retry},
    {3, 872,  Column::Centre,    64,  DialogButtons::Yes,     DialogResults::Yes},
    {4, 939,  Column::Right,     64,  DialogButtons::No,      DialogResults::No},
    {5, 805,  Column::Left,      64,  DialogButtons::Extra,   DialogResults::Extra},
    {6, 1442, Column::WideRight, 100, DialogButtons::WebPage, DialogResults::WebPage},
};

namespace {
// The entries are tags. The order sets how the buttons follow each other as children of the panel
// and has no effect on their places.
constexpr int32_t kAddOrder[MessageBoxDialog::kButtonCount] = {0, 3, 2, 5, 4, 1, 6};
}

// Passing null restores the system opener, so the call in valueChanged never meets a null pointer.
void MessageBoxDialog::setPageOpener(PageOpener opener) { pageOpener = opener ? opener : &os::openExternal; }

// 12, 18 or 24 points for scale index 1, 2 or 3. The caller owns the new reference and must forget
// it.
CFontDesc* MessageBoxDialog::makeDialogFont(int32_t scaleIndex) {
    double size = scaleIndex == 2 ? 18 : scaleIndex == 3 ? 24 : 12;
    return new CFontDesc("Arial", size);
}

MessageBoxDialog::MessageBoxDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(controller, sectionId, -1, rect, frame, background) {
    holdPointerWhileShown();
    // The hook forwards keys through this pointer, so it is set before presentDialog can register
    // the hook.
    keyHook.dialog = this;
    if (EventBus* bus = getEventBus()) {
        bus->subscribe(EventIds::ShowMessageDialog, this);
        bus->subscribe(EventIds::CloseMessageDialog, this);
        bus->subscribe(EventIds::CloseAsyncMessageDialog, this);
        bus->subscribe(EventIds::MessageDialogUpdateText, this);
        bus->subscribe(EventIds::UpdateDialogButtons, this);
    }
    font = makeDialogFont(getScaleIndex());

    setTransparency(false);
    setBackgroundColor(kBackdrop);
    setWantsFocus(true);
    setVisible(false);

    CBitmap* panelImage = getBitmap(kPanelBitmap);
    // The image's size is taken as it is; just the fallback size is multiplied by the scale.
    CCoord pw = panelImage ? panelImage->getWidth() : CCoord(int(kPanelWidth * scale));
    CCoord ph = panelImage ? panelImage->getHeight() : CCoord(int(kPanelHeight * scale));
    CCoord left = int((rect.getWidth() - pw) / 2);
    CCoord top = int((rect.getHeight() - ph) / 2);
    panel = new CViewContainer(CRect(left, top, left + pw, top + ph));
    panel->setBackground(panelImage);
    panel->setTransparency(false);
    panel->setBackgroundColor(kPanelFill);

    // The label and button places below are worked out in scale 1 units, hence the panel size
    // divided by the scale again.
    const CCoord W = unscaledPanelWidth();
    const CCoord H = unscaledPanelHeight();
    auto styleLabel = [this](CTextLabel* label) {
        label->setTransparency(true);
        label->setFontColor(kTextColour);
        label->setFrameWidth(0);
        label->setFont(font);
    };
    titleLabel = addTextLabel(CRect(50, 10, W - 40, 32), "", kCenterText, kLabelStyle, panel);
    styleLabel(titleLabel);
    messageLabel = addTextLabel(CRect(50, 60, W - 40, H - 40), "", kCenterText, kMessageStyle, panel);
    styleLabel(messageLabel);

    const CCoord y = int(H - 35);
    const CCoord centre = int(W) / 2 - 32;
    for (int32_t tag : kAddOrder) {
        // Indexing by tag works because row n of kButtons carries tag n; valueChanged relies on
        // the same rule.
        const ButtonRow& row = kButtons[tag];
        // For a panel 480 wide the columns start at 208, 400, 16 and 364. Ok, Retry and Yes share
        // the centre, Cancel and No the right, and the wide button covers the right column too, so
        // a mask naming two of one place would stack them.
        CCoord x = row.column == Column::Centre ? centre
                 : row.column == Column::Right  ? int(W) - 80
                 : row.column == Column::Left   ? 16
                                                : int(W) - 116;
        buttons[tag] = addKickButtonExt(kButtonBitmap, x, y, row.tag, CPoint(row.sourceX, 0), row.width, panel);
        // Hidden until setButtons receives a mask.
        if (buttons[tag]) buttons[tag]->setVisible(false);
    }
    addView(panel);
}

// Everything that holds a pointer to this box is detached: focus, keyboard hook, bus and animator.
// The animator goes before endObjectAnimation so that no further tick can arrive.
MessageBoxDialog::~MessageBoxDialog() {
    if (CFrame* f = getFrame(); f && f->getFocusView() == this) f->setFocusView(nullptr);
    if (hookedFrame) hookedFrame->unregisterKeyboardHook(&keyHook);
    if (EventBus* bus = getEventBus()) bus->unsubscribeAll(this);
    Animator::instance().removeAnimations(this);
    endObjectAnimation(true);
    // A waiting request was never shown, so its animation objects are not covered by
    // endObjectAnimation.
    if (hasPending) releaseObjects(pending);
    if (font) font->forget();
}

CCoord MessageBoxDialog::unscaledPanelWidth() const { return panel->getWidth() / scale; }
CCoord MessageBoxDialog::unscaledPanelHeight() const { return panel->getHeight() / scale; }

void MessageBoxDialog::publish(IEvent& event) {
    if (EventBus* bus = getEventBus()) bus->publish(&event);
}

// Looks at the frame's direct children only. The section id is checked as well because the cast
// also accepts derived dialogs, which may carry another id.
MessageBoxDialog* MessageBoxDialog::inFrame(CFrame* frame) {
    for (int32_t i = 0; frame && i < frame->getNbViews(); ++i)
        if (auto* box = dynamic_cast<MessageBoxDialog*>(frame->getView(i)); box && box->getSectionId() == kSectionId) return box;
    return nullptr;
}

// Shows exactly the buttons whose bit is in the mask and hides the rest, so nothing remains from
// the previous box.
void MessageBoxDialog::setButtons(int32_t mask) {
    for (const ButtonRow& row : kButtons)
        if (CKickButton* b = buttons[row.tag]) b->setVisible((mask & row.maskBit) != 0);
    buttonMask = mask;
    invalid();
}

// Announces the dialog before it becomes visible. The caller chooses the view that gets the focus:
// show passes the box itself, a derived dialog may pass its text field.
void MessageBoxDialog::presentDialog(CView* focus) {
    ModalDialogOpenedEvent opened(dialogId);
    publish(opened);
    setVisible(true);
    invalid();
    if (CFrame* f = getFrame()) {
        f->setFocusView(focus);
        // The text field of a derived dialog takes Return for itself; the hook sees the keys first.
        if (!hookedFrame) {
            f->registerKeyboardHook(&keyHook);
            hookedFrame = f;
        }
    }
}

// Takes the box off the screen without telling anyone; close and process publish the events
// afterwards. A running object animation ends as cancelled.
void MessageBoxDialog::hideDialog() {
    setVisible(false);
    Animator::instance().removeAnimations(this);
    endObjectAnimation(true);
    if (hookedFrame) {
        hookedFrame->unregisterKeyboardHook(&keyHook);
        // Cleared so that the next presentDialog registers the hook again; while it is set,
        // showing a new text in an open box does not register it twice.
        hookedFrame = nullptr;
    }
    if (CFrame* f = getFrame(); f && (f->getFocusView() == this || isChild(f->getFocusView(), true))) f->setFocusView(nullptr);
    if (CFrame* f = getFrame()) f->invalid();
}

void MessageBoxDialog::show(const ShowRequest& r) {
    // Each showing gets its own number, and after a wrap 0 is skipped because askedToClose uses 0
    // for no request.
    if (++shownSerial == 0) shownSerial = 1;
    showingProgress = r.progress;
    dialogId = r.dialogId;
    title = r.title;
    titleLabel->setText(title);
    owner = r.owner;
    requestValue = r.result;
    message = r.text;
    messageLabel->setText(message);
    setButtons(r.buttonSet);
    // A request may replace a box that is still open, so the old animation is ended before its
    // pointers are overwritten.
    endObjectAnimation(true);
    // Object animation needs a name, a target and a timing function together. From here the box
    // holds both objects until endObjectAnimation.
    if (!r.animationName.empty() && r.animationTarget && r.timingFunction) {
        // The objects run until the timing function says done or the box closes.
        runningTarget = r.animationTarget;
        runningTiming = r.timingFunction;
        runningName = r.animationName;
        runningStarted = false;
        Animator::instance().addAnimation(this, r.animationName, kObjectAnimationMs, [this](CView* v, float progress) {
            v->invalid();
            // After the timing function has finished, the animator may go on ticking; those ticks
            // then cause just a redraw.
            if (!runningTarget) return;
            // Progress runs over 24 hours, or 86,400,000 ms, so a progress of 0.00001 stands for
            // 864 ms.
            const auto elapsed = static_cast<uint32_t>(progress * float(kObjectAnimationMs));
            // The start is reported on the first tick and not in show. The flag also tells
            // endObjectAnimation whether the target is owed a finish.
            if (!runningStarted) {
                runningStarted = true;
                runningTarget->animationStart(v, runningName.c_str());
            }
            if (runningTiming->isDone(elapsed) || progress >= 1.f) {
                endObjectAnimation(false);
                return;
            }
            runningTarget->animationTick(v, runningName.c_str(), runningTiming->getPosition(elapsed));
        });
    } else if (!r.animationName.empty()) {
        // The request is const, so a copy is used to release a target or timing function that came
        // without its partner.
        ShowRequest unused = r;
        releaseObjects(unused);
        Animator::instance().addAnimation(this, r.animationName, kAnimationMs, [](CView* v, float) { v->invalid(); });
    }
    presentDialog(this);
}

// The members are cleared before the target is called, so a finish handler that leads back here
// finds nothing to release twice. For the same reason the call is harmless when no animation runs.
void MessageBoxDialog::endObjectAnimation(bool canceled) {
    IAnimationTarget* target = runningTarget;
    ITimingFunction* timing = runningTiming;
    runningTarget = nullptr;
    runningTiming = nullptr;
    if (target) {
        if (runningStarted) target->animationFinished(this, runningName.c_str(), canceled);
        target->forget();
    }
    if (timing) timing->forget();
}

// For objects that never ran: no finish is reported, and the cleared pointers make a second call
// do nothing.
void MessageBoxDialog::releaseObjects(ShowRequest& request) {
    if (request.animationTarget) request.animationTarget->forget();
    if (request.timingFunction) request.timingFunction->forget();
    request.animationTarget = nullptr;
    request.timingFunction = nullptr;
}

void MessageBoxDialog::showPendingRequest() {
    if (!hasPending) return;
    // The slot is emptied before show runs, so that a request arriving during it is not mistaken
    // for this one.
    hasPending = false;
    ShowRequest r = std::move(pending);
    show(r);
}

// Answers the box. The id is copied first because handlers of the events below can change the
// member, and both events must carry the same id.
void MessageBoxDialog::close(int32_t result) {
    hideDialog();
    const int32_t id = dialogId;
    // A counter and not a flag, because a handler may cause another close before this one returns.
    // While it is raised, process sets new requests aside.
    ++closing;
    MessageDialogCloseResultEvent answer(result, id, owner, requestValue);
    publish(answer);
    ModalDialogClosedEvent closed(id);
    publish(closed);
    --closing;
    // Reset before the waiting request is shown; done later, it would wipe the owner and id of the
    // new box.
    owner = nullptr;
    dialogId = 0;
    // An action that failed asked again while the answer was out: show that box now, after the
    // closed notice, so that it keeps its own dialog id.
    if (!isClosing()) showPendingRequest();
}

void MessageBoxDialog::valueChanged(CDrawContext*, CControl* control) {
    if (!control || control->getValue() <= 0.f) return;
    int32_t tag = control->getTag();
    if (tag < 0 || tag >= kButtonCount) return;
    // The tag picks the result from the table: button 4 answers No. The box is closed before the
    // page is opened.
    close(kButtons[tag].result);
    std::string cause;
    if (tag == 6 && !pageOpener(kHomePage, &cause)) {
        // Shown once this box has closed, as any other box would be.
        ShowMessageOkDialogEvent box(cannotBeOpenedText("The page", cause));
        publish(box);
    }
}

// Return answers Yes and Escape answers No, whichever buttons are shown. When accept is off,
// Return is still consumed but the box stays open.
int32_t MessageBoxDialog::onKeyDown(VstKeyCode& key) {
    if (!isVisible()) return -1;
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) {
        if (accept) close(DialogResults::Yes);
        return 1;
    }
    if (key.virt == VKEY_ESCAPE) {
        close(DialogResults::No);
        return 1;
    }
    return -1;
}

// Other keys pass on to the focused view. The copy is needed because the dialog's handler takes a
// key it may modify.
int32_t MessageBoxDialog::KeyHook::onKeyDown(const VstKeyCode& code, CFrame*) {
    if (code.virt != VKEY_RETURN && code.virt != VKEY_ENTER && code.virt != VKEY_ESCAPE) return -1;
    VstKeyCode key = code;
    return dialog->onKeyDown(key);
}

// The event must not be null, since its type is read at once.
void MessageBoxDialog::process(IEvent* event) {
    switch (event->getType()) {
        case EventIds::ShowMessageDialog: {
            auto* e = static_cast<ShowMessageDialogEvent*>(event);
            // The values are copied out of the event, so that the request can wait after the event
            // is gone.
            ShowRequest r;
            if (const std::string* text = e->getText()) r.text = *text;
            r.title = e->getTitle();
            r.animationName = e->getAnimationName();
            r.animationTarget = e->getAnimationTarget();
            r.timingFunction = e->getTimingFunction();
            r.owner = e->getOwner();
            r.buttonSet = e->getButtonKind();
            r.dialogId = e->getContextId();
            r.result = e->getResult();
            r.progress = e->isProgress();
            if (isClosing()) {
                // There is a single waiting place: a later request replaces the earlier one, whose
                // animation objects must be released first.
                if (hasPending) releaseObjects(pending);
                pending = std::move(r);
                hasPending = true;
            } else {
                show(r);
            }
            break;
        }
        case EventIds::CloseAsyncMessageDialog:
            // Remembers which progress box the request was aimed at; with no such box on screen it
            // clears any older request.
            askedToClose = isVisible() && showingProgress ? shownSerial : 0;
            break;
        case EventIds::CloseMessageDialog: {
            // A delayed close applies only if that same box is still up. If box 5 was asked to
            // close and box 6 has opened since, 5 differs from 6 and box 6 stays. A close without
            // this mark applies at once.
            if (static_cast<CloseMessageDialogEvent*>(event)->askedEarlier) {
                const bool meant = askedToClose != 0 && askedToClose == shownSerial && isVisible();
                askedToClose = 0;
                if (!meant) break;
            }
            // Closed by the program and not by the user, so the closed notice goes out without a
            // result.
            hideDialog();
            ModalDialogClosedEvent closed(dialogId);
            publish(closed);
            owner = nullptr;
            dialogId = 0;
            break;
        }
        case EventIds::UpdateDialogButtons:
            setButtons(static_cast<UpdateDialogButtonsEvent*>(event)->buttonSet);
            break;
        case EventIds::MessageDialogUpdateText:
            // Replaces the text in place; buttons, title and animation go on unchanged.
            message = static_cast<MessageDialogUpdateTextEvent*>(event)->text;
            messageLabel->setText(message);
            break;
        default:
            break;
    }
}
