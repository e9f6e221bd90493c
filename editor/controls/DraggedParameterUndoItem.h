#pragma once
// Undo entry of one drag-and-drop assignment: the field's parameter and the value it held.
// Running it pushes the inverse entry and sets the stored value again, shown by the field.
#include <cstdint>

#include "editor/UndoItemBase.h"

class EffectBase;

class DraggedParameterUndoItem : public UndoItemBase {
public:
    // [GUI thread]
    DraggedParameterUndoItem(int32_t index, float value, EffectBase* controller) : index(index), value(value), controller(controller) {}
    void undo() override { restore(true); }
    void redo() override { restore(false); }
    int32_t getIndex() const { return index; }
    float getValue() const { return value; }

private:
    void restore(bool toRedoList);
    int32_t index;
    float value;
    EffectBase* controller;
};
