#pragma once
// The update check behind the "Checking for update" progress dialog: downloads the signed version text,
// animates a row of dots meanwhile and, no earlier than the 16th text change (about 6.4 s), replaces the
// dialog's text and buttons with the result. It drives the dialog only through events on the bus
// (MessageDialogUpdateTextEvent, UpdateDialogButtonsEvent); the dialog's animation calls the operations
// below, and its timing function forwards position, done test and cancel to it.
//
// The progress dialog owns the target and its timing function (one reference each) and runs them as
// its animation: closing the dialog, or another request replacing it, ends the check and cancels the
// download, so nothing of a check outlives its dialog.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/AnimationTarget.h"

class IEventBus;
namespace kit {
class HttpClient;
class HttpTask;
}  // namespace kit

class CheckForUpdateAnimationTarget : public IAnimationTarget {
public:
    // [GUI thread] bus is the instance's, not owned; publishes go through it as the browser panel's would.
    explicit CheckForUpdateAnimationTarget(IEventBus* bus);
    // [GUI thread] Cancels a download still running.
    virtual ~CheckForUpdateAnimationTarget();

    // [GUI thread] The dialog's animation: the view and the name are not needed.
    void animationStart(CView*, const char*) override { animationStart(); }
    void animationTick(CView*, const char*, float positionMs) override { animationTick(positionMs); }
    void animationFinished(CView*, const char*, bool wasCanceled) override { animationFinished(wasCanceled); }

    // [GUI thread] Starts the download and shows the first text.
    virtual void animationStart();
    // [GUI thread] positionMs: milliseconds since the start. Animates, and shows the result at the end:
    // the version reply, the error of another status, or the error of a transfer that failed.
    virtual void animationTick(float positionMs);
    // [GUI thread] Ends the download (cancelling it when the animation was cancelled).
    virtual void animationFinished(bool wasCanceled);
    // [GUI thread] Ends the animation.
    virtual void cancel() { done_ = true; }
    virtual bool isDone() const { return done_; }
    // The timing function's position: the elapsed milliseconds themselves.
    static float timingPositionIdentity(float elapsedMs) { return elapsedMs; }

    // The dots of text change k (eight characters): k+1 dots then blanks for 0..7, then blanks growing
    // from the left for 8..14, eight blanks for 15.
    static std::string dotPattern(int32_t k);

    static constexpr const char* kCurrentVersion = "1.5.21";

private:
    void publishText(const std::string& text);
    void publishButtons(int32_t buttons);

    IEventBus* bus_;
    std::unique_ptr<kit::HttpClient> client_;
    std::unique_ptr<kit::HttpTask> task_;
    bool done_ = false;
    float lastFrameTime_ = 0.0f;
    int32_t frame_ = 0;
};
