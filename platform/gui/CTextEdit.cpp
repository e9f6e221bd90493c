#include "platform/gui/CTextEdit.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"

namespace {
void appendUtf8(std::string& out, int32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
    else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
}
bool isCont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}

CTextEdit::CTextEdit(const CRect& s, IControlListener* l, int32_t t, const std::string& txt, CBitmap* bg, int32_t st) : CTextLabel(s, txt, bg, st) {
    listener = l;
    tag = t;
    setWantsFocus(true);
    align = kLeftText;
}

size_t CTextEdit::utf8Length(const std::string& s) {
    size_t n = 0;
    for (char c : s) if (!isCont(c)) ++n;
    return n;
}

void CTextEdit::setText(const std::string& utf8) {
    CTextLabel::setText(utf8);
    if (caret > text.size()) caret = text.size();
}

void CTextEdit::draw(CDrawContext* ctx) {
    CTextLabel::draw(ctx);
    if (editingText) {
        ctx->setFont(font);
        CCoord x = size.left + textInset.x + ctx->getStringWidth(text.substr(0, caret)) + 1;
        if (align == kCenterText) x += (size.getWidth() - 2 * textInset.x - ctx->getStringWidth(text)) / 2;
        ctx->setLineWidth(1);
        ctx->setFrameColor(fontColor);
        ctx->drawLine(CPoint(x + 0.5, size.top + 3), CPoint(x + 0.5, size.bottom - 3));
    }
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if ((style & kDoubleClickStyle) && !editingText && !buttons.isDoubleClick()) return kMouseEventHandled;
    if (CFrame* f = getFrame(); f && f->getFocusView() != this) f->setFocusView(this);
    else if (!editingText) takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    if (editingText) return;
    editingText = true;
    before = text;
    caret = text.size();
    beginEdit();
    invalid();
}

void CTextEdit::looseFocus() { finish(true); }

void CTextEdit::finish(bool commit) {
    if (!editingText) return;
    editingText = false;
    if (!commit) text = before;
    if (text != before || (!commit && immediate)) valueChanged();
    endEdit();
    invalid();
}

void CTextEdit::insert(int32_t cp) {
    if (maxLength >= 0 && utf8Length(text) >= size_t(maxLength)) return;
    std::string s;
    appendUtf8(s, cp);
    text.insert(caret, s);
    caret += s.size();
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
    if (!editingText) return -1;
    std::string old = text;
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            if (CFrame* f = getFrame(); f && f->getFocusView() == this) f->setFocusView(nullptr);
            else finish(true);
            return 1;
        case VKEY_ESCAPE:
            finish(false);
            if (CFrame* f = getFrame(); f && f->getFocusView() == this) f->setFocusView(nullptr);
            return 1;
        case VKEY_BACK:
            if (caret > 0) {
                size_t p = caret - 1;
                while (p > 0 && isCont(text[p])) --p;
                text.erase(p, caret - p);
                caret = p;
            }
            break;
        case VKEY_DELETE:
            if (caret < text.size()) {
                size_t p = caret + 1;
                while (p < text.size() && isCont(text[p])) ++p;
                text.erase(caret, p - caret);
            }
            break;
        case VKEY_LEFT:
            if (caret > 0) { --caret; while (caret > 0 && isCont(text[caret])) --caret; }
            break;
        case VKEY_RIGHT:
            if (caret < text.size()) { ++caret; while (caret < text.size() && isCont(text[caret])) ++caret; }
            break;
        case VKEY_HOME: caret = 0; break;
        case VKEY_END: caret = text.size(); break;
        case VKEY_TAB: return -1;
        default:
            if (key.character >= 32 && key.character != 127 && !(key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND))) insert(key.character);
            else return -1;
    }
    if (text != old && immediate) valueChanged();
    invalid();
    return 1;
}
