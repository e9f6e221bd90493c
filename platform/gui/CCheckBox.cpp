/*
 * Draws a titled box and toggles its value between vmin and vmax by mouse or space bar. A left
 * press opens an edit, moves change only the pressed look, and the release decides whether to
 * toggle before closing the edit. The move and release handlers take the open edit as the sign
 * that a press is in progress.
 */
#include "platform/gui/CCheckBox.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CCheckBox::CCheckBox(const CRect& s, IControlListener* l, int32_t t, const std::string& title, CBitmap* bmp) : CTextLabel(s, title, bmp, kNoFrame) {
    listener = l;
    tag = t;
    setWantsFocus(true);
    align = kLeftText;
    defaultValue = 0;
}

void CCheckBox::draw(CDrawContext* ctx) {
    CCoord box = 0;
    if (CBitmap* b = getDrawBackground()) {
        CCoord fh = b->getHeight() / 6;
        // Being pressed adds 3: in a strip 120 high fh is 20, so a checked, pressed box shows
        // frame 4, at offset 80.
        int frame = (isChecked() ? 1 : 0) + (pressed ? 3 : 0);
        CCoord top = size.top + (size.getHeight() - fh) / 2;
        ctx->drawBitmap(b, CRect(size.left, top, size.left + b->getWidth(), top + fh), CPoint(0, frame * fh));
        box = b->getWidth();
    }
    CRect r = size;
    r.left += box + 6;
    ctx->setFont(font);
    ctx->setFontColor(fontColor);
    ctx->drawString(text, r, kLeftText);
    setDirty(false);
}

CMouseEventResult CCheckBox::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    pressed = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    bool in = size.pointInside(where);
    if (in != pressed) { pressed = in; invalid(); }
    return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventHandled;
    // A release outside keeps the old value, yet the edit still ends below to balance the press.
    if (size.pointInside(where)) {
        value = isChecked() ? vmin : vmax;
        valueChanged();
    }
    pressed = false;
    invalid();
    endEdit();
    return kMouseEventHandled;
}

int32_t CCheckBox::onKeyDown(VstKeyCode& key) {
    if (key.virt != VKEY_SPACE) return -1;
    beginEdit();
    value = isChecked() ? vmin : vmax;
    valueChanged();
    invalid();
    endEdit();
    return 1;
}
