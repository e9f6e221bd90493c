#pragma once
// One entry of the editor's undo or redo list. undo restores the state the item holds and pushes
// the inverse item with EffectBase::pushRedoItem; redo restores it and pushes the inverse with
// EffectBase::pushUndoItem. Items hold indices and values, never pointers to views.
class UndoItemBase {
public:
    // [GUI thread]
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual ~UndoItemBase() = default;
};
