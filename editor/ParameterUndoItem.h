#pragma once
// Undo entry of one parameter edit: the parameter index and the value to restore. Running it
// pushes the inverse entry (holding the value current at that moment) and sends the stored
// value to the engine and to the editor; the host parameter is not told.
//
// An edit gesture that changes several parameters (a control that writes a group, a paste of a
// page) adds them to its one entry, so that one undo takes the whole gesture back.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
    // [GUI thread] One more parameter of the same edit, with the value to restore.
    void add(int32_t otherIndex, float otherValue) { others.emplace_back(otherIndex, otherValue); }
    size_t parameterCount() const { return 1 + others.size(); }

private:
    void restore(bool toRedoList);
    int32_t index;
    float value;
    EffectBase* effect;
    std::vector<std::pair<int32_t, float>> others;
};
