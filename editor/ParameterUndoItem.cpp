#include "editor/ParameterUndoItem.h"

#include "core/EffectBase.h"
#include "core/UIMessages.h"

void ParameterUndoItem::undo() { restore(true); }
void ParameterUndoItem::redo() { restore(false); }

void ParameterUndoItem::restore(bool toRedoList) {
    auto* inverse = new ParameterUndoItem(index, effect->getParameter(index), effect);
    if (toRedoList) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
    effect->sendToPlugin(FromUIMessage{FromUIType::SetParameter, index, double(value)});
    effect->sendToEditor(ToUIMessage{ToUIType::ParameterChanged, index, value});
}
