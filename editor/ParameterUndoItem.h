#pragma once
// Undo entry of one parameter edit: the parameter index and the value to restore. Running it
// pushes the inverse entry (holding the value current at that moment) and sends the stored
// value to the engine and to the editor; the host parameter is not told.
#include <cstdint>

#include "editor/UndoItemBase.h"

class EffectBase;

class ParameterUndoItem : public UndoItemBase {
public:
    // [GUI thread]
    ParameterUndoItem(int32_t index, float value, EffectBase* effect) : index(index), value(value), effect(effect) {}
    void undo() override;
    void redo() override;
    int32_t getIndex() const { return index; }
    float getValue() const { return value; }

private:
    void restore(bool toRedoList);
    int32_t index;
    float value;
    EffectBase* effect;
};
