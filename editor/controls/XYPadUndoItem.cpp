/*
 * Moves an XY pad to a stored position and first files its present position on the opposite stack,
 * so that undo and redo feed each other.
 */
#include "editor/controls/XYPadUndoItem.h"

#include "editor/Section.h"
#include "editor/controls/CXypad.h"

void XYPadUndoItem::restore(bool toUndoList) {
    Section* section = controller ? controller->getSection(sectionId) : nullptr;
    CXypad* pad = section ? section->getXyPad(tag) : nullptr;
    if (!pad) return;
    // Must be built before setPosition, or it would record the restored position instead of the
    // one being left.
    auto* inverse = new XYPadUndoItem(controller, tag, pad->getX(), pad->getUpwardY(), sectionId);
    if (toUndoList) controller->pushUndoItem(inverse);
    else controller->pushRedoItem(inverse);
    pad->setPosition(x, y);
    pad->invalid();
    // The section writes its parameters from the pad.
    if (IControlListener* l = pad->getListener()) l->valueChanged(pad);
}
