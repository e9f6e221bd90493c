/*
 * Undo and redo share restore and differ only in the list that receives the inverse item.
 */
#include "editor/ParameterUndoItem.h"

#include "core/EffectBase.h"
#include "core/UIMessages.h"

void ParameterUndoItem::undo() { restore(true); }
void ParameterUndoItem::redo() { restore(false); }

void ParameterUndoItem::restore(bool toRedoList) {
    // The current values must be read before the sends below, which may change them; otherwise the
    // inverse would hold the restored values.
    auto* inverse = new ParameterUndoItem(index, effect->getParameter(index), effect);
    for (const auto& [i, v] : others) inverse->add(i, effect->getParameter(i));
    if (toRedoList) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
    effect->sendToPlugin(FromUIMessage{FromUIType::SetParameter, index, double(value)});
    effect->sendToEditor(ToUIMessage{ToUIType::ParameterChanged, index, value});
    for (const auto& [i, v] : others) {
        effect->sendToPlugin(FromUIMessage{FromUIType::SetParameter, i, double(v)});
        effect->sendToEditor(ToUIMessage{ToUIType::ParameterChanged, i, v});
    }
}
