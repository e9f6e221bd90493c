#pragma once
// The progress dialog's timing function for the update check: position, done test and cancel are the
// target's own, so closing the dialog ends the check and the check's end closes the animation.
#include "online/CheckForUpdateAnimationTarget.h"
#include "platform/gui/AnimationTarget.h"

class CheckForUpdateCancelableTimingFunction : public ITimingFunction {
public:
    // Holds a reference of the target, so whichever of the two the dialog releases first, the
    // other stays valid.
    explicit CheckForUpdateCancelableTimingFunction(CheckForUpdateAnimationTarget* target) : target_(target) {
        if (target_) target_->remember();
    }
    ~CheckForUpdateCancelableTimingFunction() override {
        if (target_) target_->forget();
    }
    CheckForUpdateCancelableTimingFunction(const CheckForUpdateCancelableTimingFunction&) = delete;
    CheckForUpdateCancelableTimingFunction& operator=(const CheckForUpdateCancelableTimingFunction&) = delete;

    // [GUI thread] The elapsed milliseconds themselves.
    virtual float getPosition(float elapsedMs) { return CheckForUpdateAnimationTarget::timingPositionIdentity(elapsedMs); }
    float getPosition(uint32_t milliseconds) override { return getPosition(float(milliseconds)); }
    // [GUI thread]
    virtual bool isDone() const { return target_ && target_->isDone(); }
    bool isDone(uint32_t) override { return isDone(); }
    virtual void cancel() {
        if (target_) target_->cancel();
    }

private:
    CheckForUpdateAnimationTarget* target_;
};
