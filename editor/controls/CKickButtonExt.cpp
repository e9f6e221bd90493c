#include "editor/controls/CKickButtonExt.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

void CKickButtonExt::draw(CDrawContext* ctx) {
    CBitmap* bg = getDrawBackground();
    if (bg) {
        if (getMouseEnabled()) {
            // While pressed (inside an edit gesture) the pressed frame wins over hover.
            if (!hovering || isEditing()) CKickButton::draw(ctx);
            else ctx->drawBitmap(bg, size, CPoint(offset.x, 3 * heightOfOneImage + offset.y));
        } else {
            ctx->drawBitmap(bg, size, CPoint(offset.x, 2 * heightOfOneImage + offset.y));
        }
    }
    setDirty(false);
}

CMouseEventResult CKickButtonExt::onMouseEntered(CPoint&, const CButtonState&) {
    hovering = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButtonExt::onMouseExited(CPoint&, const CButtonState&) {
    hovering = false;
    invalid();
    return kMouseEventHandled;
}

void CKickButtonExt::setMouseEnabled(bool enable) {
    CKickButton::setMouseEnabled(enable);
    invalid();  // the disabled or normal frame shows at once
}
