#pragma once
// Undo entry of one XY-pad drag: where the pad's handle was (horizontal value, upward vertical
// value). It finds the pad through its section id and tag, so it survives rebuilds of the panel
// and does nothing while that section is not built.
#include <cstdint>

#include "editor/UndoItemBase.h"

class EffectBase;

class XYPadUndoItem : public UndoItemBase {
public:
    // [GUI thread]
    XYPadUndoItem(EffectBase* controller, int32_t tag, float x, float upwardY, int32_t sectionId)
        : controller(controller), tag(tag), x(x), y(upwardY), sectionId(sectionId) {}
    void undo() override { restore(false); }
    void redo() override { restore(true); }
    float getX() const { return x; }
    float getUpwardY() const { return y; }

private:
    void restore(bool toUndoList);
    EffectBase* controller;
    int32_t tag;
    float x;
    float y;
    int32_t sectionId;
};
