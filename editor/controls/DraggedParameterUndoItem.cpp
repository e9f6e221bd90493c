#include "editor/controls/DraggedParameterUndoItem.h"

#include "core/EffectBase.h"
#include "core/UIMessages.h"

void DraggedParameterUndoItem::restore(bool toRedoList) {
    auto* inverse = new DraggedParameterUndoItem(index, controller->getParameter(index), controller);
    if (toRedoList) controller->pushRedoItem(inverse);
    else controller->pushUndoItem(inverse);
    controller->setParameter(index, value);
    // The field shows its choice again (setting the parameter alone does not reach the panel).
    controller->sendToEditor(ToUIMessage{ToUIType::ParameterChanged, index, value});
    controller->sendToEditor(ToUIMessage{ToUIType::RedrawFrame, 0, 0.f});
}
