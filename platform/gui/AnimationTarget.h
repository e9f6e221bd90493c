#pragma once
// Animations driven by objects instead of a step function: a timing function turns the time since
// the start into a position and says when the animation is done; a target is told the start, each
// position and the end. Both are reference counted; whoever runs the animation holds one reference
// of each until it ends, so a creator that wants to end it early keeps a reference of its own.
#include <cstdint>

#include "platform/gui/CBaseObject.h"

class CView;

class ITimingFunction : public CBaseObject {
public:
    // [GUI thread] The position for the time since the start (ms).
    virtual float getPosition(uint32_t milliseconds) = 0;
    // [GUI thread] True once the animation should end.
    virtual bool isDone(uint32_t milliseconds) = 0;
};

class IAnimationTarget : public CBaseObject {
public:
    // [GUI thread]
    virtual void animationStart(CView* view, const char* name) = 0;
    virtual void animationTick(CView* view, const char* name, float position) = 0;
    virtual void animationFinished(CView* view, const char* name, bool wasCanceled) = 0;
};
