/*
 * Runs one update check as an animation: the start launches the download, each tick either moves
 * the dots or publishes the outcome, and the finish releases the task. Ticks poll the task, so no
 * completion callback is involved. An outcome sets done_, which the owner reads through isDone()
 * to stop the ticks.
 */
#include "online/CheckForUpdateAnimationTarget.h"

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "online/OnlineSettings.h"
#include "online/UpdateCheck.h"
#include "platform/kit/HttpClient.h"

namespace {
constexpr float kFrameMs = 400.0f;
constexpr int32_t kFramesBeforeResult = 15;
constexpr int32_t kOkButtons = 1;
constexpr int32_t kOkAndWebSiteButtons = 65;
}  // namespace

CheckForUpdateAnimationTarget::CheckForUpdateAnimationTarget(IEventBus* bus)
    : bus_(bus), client_(std::make_unique<kit::HttpClient>()) {
    client_->followRedirects = true;
}

CheckForUpdateAnimationTarget::~CheckForUpdateAnimationTarget() {
    done_ = true;
    if (task_) task_->cancel();
    task_.reset();
}

// The double modulo brings negative values into 0..15 too, so -1 becomes 15. Each result has eight
// characters: k = 3 gives four dots and four blanks, k = 10 three blanks and five dots.
std::string CheckForUpdateAnimationTarget::dotPattern(int32_t k) {
    k = ((k % 16) + 16) % 16;
    if (k <= 7) return std::string(static_cast<size_t>(k + 1), '.') + std::string(static_cast<size_t>(7 - k), ' ');
    if (k <= 14) return std::string(static_cast<size_t>(k - 7), ' ') + std::string(static_cast<size_t>(15 - k), '.');
    return std::string(8, ' ');
}

// The event lives on the stack and is gone after publish returns, so a handler must not keep the
// pointer.
void CheckForUpdateAnimationTarget::publishText(const std::string& text) {
    MessageDialogUpdateTextEvent event(text);
    bus_->publish(&event);
}

void CheckForUpdateAnimationTarget::publishButtons(int32_t buttons) {
    UpdateDialogButtonsEvent event(buttons);
    bus_->publish(&event);
}

void CheckForUpdateAnimationTarget::animationStart() {
    task_ = client_->getAsync(onlineSettings().updateVersionUrl);
    if (task_) task_->run();
    // Nine blanks match the blank and eight-character pattern of the later texts, so the length
    // stays constant.
    publishText("Checking for update" + std::string(9, ' '));
}

void CheckForUpdateAnimationTarget::animationTick(float positionMs) {
    // Tested before the general failure below because it does not wait for the minimum number of
    // frames.
    if (task_ && task_->isCompleted() && !task_->succeeded() && task_->result().connectFailReason == kit::kConnectDisabled) {
        // Nothing will ever arrive: say so instead of animating until the user gives up.
        done_ = true;
        publishButtons(kOkButtons);
        publishText("Network access is turned off in the settings.");
        return;
    }
    if (task_ && task_->isCompleted() && !task_->succeeded() && frame_ > kFramesBeforeResult) {
        // A transfer that failed (no connection, refused, timed out) will not come back: end the check
        // with the error, and let the box be closed.
        done_ = true;
        publishButtons(kOkButtons);
        publishText("An error occurred while checking for updates. \nPlease try later.");
        return;
    }
    if (task_ && task_->isCompleted() && task_->succeeded() && frame_ > kFramesBeforeResult) {
        const kit::HttpResult result = task_->result();
        done_ = true;
        std::string offered;
        // Verification also fills offered, so the version comparison must stay behind it.
        if (result.status == 200 && !verifySignedUpdateResponse(result.body, offered)) {
            // An unverifiable reply is a failed check, never a sign of being up to date.
            publishButtons(kOkButtons);
            publishText("An error occurred while checking for updates. \nThe server's reply could not be verified.");
        } else if (result.status == 200) {
            if (isVersionNewer(kCurrentVersion, offered)) {
                publishButtons(kOkAndWebSiteButtons);
                publishText("The newer version of Zelvo is available on\n\n" + onlineSettings().webSiteAddress);
            } else {
                publishButtons(kOkButtons);
                publishText("No updates available. You already have the\n\nlatest version of Zelvo installed.");
            }
        } else {
            publishText("An error occurred while checking for updates. \nPlease try later.");
        }
        return;
    }
    if (positionMs - lastFrameTime_ > kFrameMs) {
        // Takes the actual position instead of adding 400, so a late tick delays the following
        // frames and never makes them catch up in a burst.
        lastFrameTime_ = positionMs;
        // Stops at the maximum because signed overflow is undefined; the result tests above still
        // hold there.
        if (frame_ < INT32_MAX) ++frame_;
        publishText("Checking for update " + dotPattern(frame_ % 16));
    }
}

void CheckForUpdateAnimationTarget::animationFinished(bool wasCanceled) {
    if (task_) {
        // Cancelling needs the task, so it comes before the reset; afterwards the destructor finds
        // nothing left to cancel.
        if (wasCanceled) task_->cancel();
        task_.reset();
    }
}
