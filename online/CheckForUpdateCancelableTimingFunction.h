#pragma once
// The progress dialog's timing function for the update check: position, done test and cancel are the
// target's own, so closing the dialog ends the check and the check's end closes the animation.
#include "online/CheckForUpdateAnimationTarget.h"

class CheckForUpdateCancelableTimingFunction {
public:
    // target is not owned; the dialog owns both and destroys this first.
    explicit CheckForUpdateCancelableTimingFunction(CheckForUpdateAnimationTarget* target) : target_(target) {}
    virtual ~CheckForUpdateCancelableTimingFunction() = default;
    // [GUI thread] The elapsed milliseconds themselves.
    virtual float getPosition(float elapsedMs) { return CheckForUpdateAnimationTarget::timingPositionIdentity(elapsedMs); }
    // [GUI thread]
    virtual bool isDone() const { return target_ && target_->isDone(); }
    virtual void cancel() {
        if (target_) target_->cancel();
    }

private:
    CheckForUpdateAnimationTarget* target_;
};
