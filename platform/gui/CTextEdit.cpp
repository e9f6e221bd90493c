/*
 * A text field edited in place, on one line or wrapped over several. takeFocus() opens an edit and
 * saves the old text, keys and mouse then change text, caret and anchor, and finish() closes the
 * edit by keeping or restoring the text. Caret and anchor are byte offsets into UTF-8 text, equal
 * when nothing is selected, and must stay on character boundaries. drawWrapped() also sets
 * firstLine, the scroll position that offsetAt() needs to turn a click into an offset.
 */
#include "platform/gui/CTextEdit.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cctype>
#include <cmath>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"

namespace {
// Writes one code point as one to four bytes, six bits in each byte after the first: 0xE9 becomes
// 0xC3 0xA9.
void appendUtf8(std::string& out, int32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
    else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
}
// True for the second and later bytes of a character, which have the form 10xxxxxx. The caret must
// not stop in front of one.
bool isCont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}

CTextEdit::CTextEdit(const CRect& s, IControlListener* l, int32_t t, const std::string& txt, CBitmap* bg, int32_t st) : CTextLabel(s, txt, bg, st) {
    listener = l;
    tag = t;
    setWantsFocus(true);
    align = kLeftText;
}

// Counts characters by their first bytes, so a letter followed by a two-byte character gives 2,
// not 3.
size_t CTextEdit::utf8Length(const std::string& s) {
    size_t n = 0;
    for (char c : s) if (!isCont(c)) ++n;
    return n;
}

void CTextEdit::setText(const std::string& utf8) {
    CTextLabel::setText(utf8);
    // A shorter text may leave the offsets beyond its end, where substr() and insert() would
    // throw.
    if (caret > text.size()) caret = text.size();
    if (anchor > text.size()) anchor = text.size();
}

// from becomes the fixed end and to the caret, so from may be the larger one. Offsets inside a
// character move back to its start and those past the end move to the end.
void CTextEdit::setSelection(size_t from, size_t to) {
    auto boundary = [this](size_t p) {
        p = std::min(p, text.size());
        while (p > 0 && p < text.size() && isCont(text[p])) --p;
        return p;
    };
    anchor = boundary(from);
    caret = boundary(to);
    invalid();
}

CCoord CTextEdit::textLeft() const {
    CCoord x = size.left + textInset.x;
    // Centres within the width left between the insets: 100 wide with insets of 5 and a text of 40
    // gives 5 + 25 = 30 from the left edge.
    if (align == kCenterText) x += (size.getWidth() - 2 * textInset.x - CDrawContext::measureString(font, text)) / 2;
    else if (align == kRightText) x = size.right - textInset.x - CDrawContext::measureString(font, text);
    return x;
}

// Returns the byte offset of the character boundary nearest to the pointer. It must use the same
// layout and scroll position as the drawing code, or clicks would land beside the visible
// characters.
size_t CTextEdit::offsetAt(const CPoint& where) const {
    if (wraps()) {
        // The layout's own answer, on a scratch surface laid out as draw lays the text out.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        const CRect r = textRect();
        PangoLayout* layout = wrappedLayout(cr, text, r.getWidth());
        PangoRectangle line;
        pango_layout_index_to_pos(layout, 0, &line);
        int index = 0, trailing = 0;
        // line.height is in Pango units already, so the scrolled-off lines are added after the
        // pointer position has been scaled.
        pango_layout_xy_to_index(layout, int((where.x - r.left) * PANGO_SCALE), int((where.y - r.top) * PANGO_SCALE) + firstLine * line.height,
                                 &index, &trailing);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        size_t p = std::min(size_t(std::max(index, 0)), text.size());
        // Pango gives the start of the character hit and, for its trailing half, how many
        // characters to step over. Each step passes a whole UTF-8 character.
        for (; trailing > 0 && p < text.size(); --trailing) {
            ++p;
            while (p < text.size() && isCont(text[p])) ++p;
        }
        return p;
    }
    const CCoord x = where.x;
    const CCoord left = textLeft();
    // Measures the text up to each boundary and keeps the closest. With boundaries at 0, 8 and 16,
    // a click at 13 picks the third. On a tie the earlier one stays.
    size_t best = 0;
    CCoord bestDistance = std::abs(x - left);
    for (size_t p = 1; p <= text.size(); ++p) {
        if (p < text.size() && isCont(text[p])) continue;
        const CCoord d = std::abs(x - (left + CDrawContext::measureString(font, text.substr(0, p))));
        if (d < bestDistance) bestDistance = d, best = p;
    }
    return best;
}

// Draws the wrapped text during an edit, scrolled by whole lines so that the caret's line is
// visible. The order is back, selection band, text, caret, each over the one before.
void CTextEdit::drawWrapped(CDrawContext* ctx) {
    drawBack(ctx);
    const CRect r = textRect();
    cairo_t* cr = ctx->getCairo();
    PangoLayout* layout = wrappedLayout(cr, text, r.getWidth());
    PangoRectangle at;
    // The height of the first line serves as the height of every line.
    pango_layout_index_to_pos(layout, 0, &at);
    const double lineHeight = double(at.height) / PANGO_SCALE;
    // Whole lines only, the caret's among them.
    const int32_t shown = lineHeight > 0 ? std::max(1, int32_t(r.getHeight() / lineHeight)) : 1;
    const int32_t lines = pango_layout_get_line_count(layout);
    int caretLine = 0, caretX = 0;
    pango_layout_index_to_line_x(layout, int(caret), 0, &caretLine, &caretX);
    firstLine = std::clamp(firstLine, std::max(0, caretLine - shown + 1), std::min(caretLine, std::max(0, lines - shown)));
    const double top = r.top - firstLine * lineHeight;
    cairo_save(cr);
    // The clip cuts off the lines scrolled out above and any partial line at the bottom.
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), shown * lineHeight);
    cairo_clip(cr);
    if (anchor != caret) {
        // The selection: a band behind the selected characters of each line, the text over it.
        CColor band = fontColor;
        band.alpha = uint8_t(fontColor.alpha * 0.4);
        ctx->setFillColor(band);
        for (int32_t i = firstLine; i < std::min(lines, firstLine + shown); ++i) {
            int* ranges = nullptr;
            int count = 0;
            // Gives start and end pairs in Pango units. One line can have several, since text of
            // mixed direction may split a selection into separate pieces.
            pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(layout, i), int(getSelectionStart()), int(getSelectionEnd()), &ranges,
                                           &count);
            for (int k = 0; k < count; ++k)
                ctx->drawRect(CRect(r.left + double(ranges[2 * k]) / PANGO_SCALE, top + i * lineHeight, r.left + double(ranges[2 * k + 1]) / PANGO_SCALE + 1,
                                    top + (i + 1) * lineHeight),
                              kDrawFilled);
            // Pango allocates the array anew for each line and leaves it to the caller to free.
            g_free(ranges);
        }
    }
    if (textVisible && !(style & kNoTextStyle)) {
        // The text goes straight to cairo, so the context's global alpha has to be multiplied in
        // here.
        cairo_set_source_rgba(cr, fontColor.red / 255.0, fontColor.green / 255.0, fontColor.blue / 255.0,
                              fontColor.alpha / 255.0 * ctx->getGlobalAlpha());
        cairo_move_to(cr, r.left, top);
        pango_cairo_show_layout(cr, layout);
    }
    pango_layout_index_to_pos(layout, int(caret), &at);
    // Rounded down and then set to the middle of a pixel column, so that the caret is one sharp
    // line: 20.3 becomes 21.5.
    const double x = std::floor(r.left + double(at.x) / PANGO_SCALE) + 1.5;
    const double y = top + double(at.y) / PANGO_SCALE;
    ctx->setLineWidth(1);
    ctx->setFrameColor(fontColor);
    ctx->drawLine(CPoint(x, y + 1), CPoint(x, y + double(at.height) / PANGO_SCALE - 1));
    cairo_restore(cr);
    // Balances the reference handed over by wrappedLayout().
    g_object_unref(layout);
}

// Takes one of three paths: wrapped text in an edit, one line with a selection, or the plain
// label. The last two share the caret drawing at the end, while drawWrapped() draws its own.
void CTextEdit::draw(CDrawContext* ctx) {
    if (editingText && wraps() && !(style & kNoDrawStyle)) {
        drawWrapped(ctx);
        setDirty(false);
        return;
    }
    if (editingText && anchor != caret && !(style & kNoDrawStyle)) {
        // The selection: a band behind the selected characters, the text drawn over it.
        drawBack(ctx);
        ctx->setFont(font);
        const CCoord left = textLeft();
        // The band's ends are the widths of the text before each end of the selection, measured
        // with the font set above.
        const CCoord a = left + ctx->getStringWidth(text.substr(0, getSelectionStart()));
        const CCoord b = left + ctx->getStringWidth(text.substr(0, getSelectionEnd()));
        CColor band = fontColor;
        band.alpha = uint8_t(fontColor.alpha * 0.4);
        ctx->setFillColor(band);
        CRect r(a, size.top + 2, b + 1, size.bottom - 2);
        // Text longer than the field would otherwise carry the band outside the view.
        r.bound(size);
        ctx->drawRect(r, kDrawFilled);
        if (textVisible && !(style & kNoTextStyle)) drawText(ctx, text);
    } else {
        CTextLabel::draw(ctx);
    }
    if (editingText) {
        ctx->setFont(font);
        CCoord x = textLeft() + ctx->getStringWidth(text.substr(0, caret)) + 1;
        ctx->setLineWidth(1);
        ctx->setFrameColor(fontColor);
        ctx->drawLine(CPoint(x + 0.5, size.top + 3), CPoint(x + 0.5, size.bottom - 3));
    }
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // In this style a single click on an idle field is consumed but opens no edit.
    if ((style & kDoubleClickStyle) && !editingText && !buttons.isDoubleClick()) return kMouseEventHandled;
    // The click that starts an edit leaves the caret after the text; clicks during the edit place
    // it, select a word or start a drag selection.
    // (The frame gives a field the focus before the press reaches it: justFocused tells.)
    if (!editingText || justFocused) {
        if (CFrame* f = getFrame(); f && f->getFocusView() != this) f->setFocusView(this);
        else takeFocus();
        // Cleared here, so that the next press places the caret instead of counting as the opening
        // click again.
        justFocused = false;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons.isDoubleClick()) {
        // The word under the pointer: the run of letters and digits (or of other non-blank characters) around it.
        const size_t at = offsetAt(where);
        auto kind = [this](size_t p) {
            const unsigned char c = static_cast<unsigned char>(text[p]);
            // Bytes from 0x80 up count as letters, which keeps multi-byte characters whole within
            // a word.
            return c == ' ' ? 0 : (std::isalnum(c) || c >= 0x80 || c == '_') ? 1 : 2;
        };
        size_t from = at, to = at;
        // Past the last character the one before it decides. In "foo bar" a double click at offset
        // 5 selects 4 to 7; in an empty text neither loop runs.
        const int k = at < text.size() ? kind(at) : at > 0 ? kind(at - 1) : 0;
        while (from > 0 && kind(from - 1) == k) --from;
        while (to < text.size() && kind(to) == k) ++to;
        setSelection(from, to);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const size_t at = offsetAt(where);
    // Shift keeps the anchor and so extends the selection; a plain click moves both ends to the
    // pointer.
    if (buttons.getModifierState() & kShift) setSelection(anchor, at);
    else setSelection(at, at);
    dragging = true;
    return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging || !editingText || !buttons.isLeftButton()) return kMouseEventNotHandled;
    // The anchor stays where the press put it, so dragging back past it selects the other way.
    setSelection(anchor, offsetAt(where));
    return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseUp(CPoint& where, const CButtonState&) {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    if (editingText) setSelection(anchor, offsetAt(where));
    return kMouseEventHandled;
}

// Opens the edit. The guard matters because a second call would overwrite the saved text that
// Escape restores and begin an edit that finish() ends only once.
void CTextEdit::takeFocus() {
    if (editingText) return;
    editingText = true;
    justFocused = true;
    before = text;
    caret = anchor = text.size();
    firstLine = 0;
    beginEdit();
    invalid();
}

// Losing the focus keeps the typed text; only Escape discards it.
void CTextEdit::looseFocus() { finish(true); }

void CTextEdit::finish(bool commit) {
    if (!editingText) return;
    // Cleared before the calls below, so that a nested call to finish() returns at once and the
    // edit ends once.
    editingText = false;
    dragging = false;
    if (!commit) text = before;
    anchor = caret = std::min(caret, text.size());
    firstLine = 0;
    // A commit reports only a real change. An undo in immediate mode reports too, since the
    // listener may have been told of texts now discarded: "12" typed on to "123" and then
    // cancelled must be announced as "12" again.
    if (text != before || (!commit && immediate)) valueChanged();
    endEdit();
    invalid();
}

// Returns whether anything was erased, which tells Backspace and Delete not to remove a further
// character.
bool CTextEdit::eraseSelection() {
    if (anchor == caret) return false;
    const size_t from = getSelectionStart();
    text.erase(from, getSelectionEnd() - from);
    anchor = caret = from;
    return true;
}

// Replaces the selection, if there is one, with the filtered text and puts the caret after it.
// Typed characters and pasted text both come through here, so the length limit holds for both.
void CTextEdit::insertText(const std::string& utf8) {
    // One line only: line breaks and other control characters of a pasted text become blanks.
    std::string add;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Skips the first half of a CR LF pair, so that the pair becomes one blank and not two.
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        add += (c < 32 || c == 127) ? ' ' : char(c);
    }
    // Must come before the limit is worked out, as the erased characters make room: with a limit
    // of 5 and "ell" selected in "hello", three characters fit.
    eraseSelection();
    // A negative maxLength means no limit. The limit counts characters, not bytes.
    if (maxLength >= 0) {
        // Whole characters, as many as the limit leaves room for.
        const size_t room = utf8Length(text) >= size_t(maxLength) ? 0 : size_t(maxLength) - utf8Length(text);
        size_t end = 0, n = 0;
        while (end < add.size() && n < room) {
            ++end;
            while (end < add.size() && isCont(add[end])) ++end;
            ++n;
        }
        add.resize(end);
    }
    text.insert(caret, add);
    caret += add.size();
    anchor = caret;
}

void CTextEdit::insert(int32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    insertText(s);
}

// Returns 1 for a key it has used and -1 for one it leaves to the caller, which includes every key
// outside an edit.
int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
    if (!editingText) return -1;
    // After a key the next click is no longer the one that opened the edit, so it may place the
    // caret.
    justFocused = false;
    std::string old = text;
    const bool shift = key.modifier & MODIFIER_SHIFT;
    const bool command = key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND);
    // previous and next step over a whole character and stay put at the ends of the text.
    auto previous = [this](size_t p) {
        if (p > 0) { --p; while (p > 0 && isCont(text[p])) --p; }
        return p;
    };
    auto next = [this](size_t p) {
        if (p < text.size()) { ++p; while (p < text.size() && isCont(text[p])) ++p; }
        return p;
    };
    // Moves the caret; with Shift the selection's other end stays, without it the selection goes.
    auto move = [&](size_t to) {
        caret = to;
        if (!shift) anchor = caret;
    };
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            // While the field has the focus, Return gives it up and leaves the commit to
            // looseFocus(); otherwise it commits directly.
            if (CFrame* f = getFrame(); f && f->getFocusView() == this) f->setFocusView(nullptr);
            else finish(true);
            return 1;
        case VKEY_ESCAPE:
            // Has to come before the focus is given up, because looseFocus() commits. Once the
            // edit is closed, that later call does nothing.
            finish(false);
            if (CFrame* f = getFrame(); f && f->getFocusView() == this) f->setFocusView(nullptr);
            return 1;
        case VKEY_BACK:
            if (!eraseSelection() && caret > 0) {
                const size_t p = previous(caret);
                text.erase(p, caret - p);
                anchor = caret = p;
            }
            break;
        case VKEY_DELETE:
            if (!eraseSelection() && caret < text.size()) text.erase(caret, next(caret) - caret);
            break;
        case VKEY_LEFT:
            // Without Shift a selection collapses to its left end instead of moving one character
            // on; Right does the same with the right end.
            move(anchor != caret && !shift ? getSelectionStart() : previous(caret));
            break;
        case VKEY_RIGHT:
            move(anchor != caret && !shift ? getSelectionEnd() : next(caret));
            break;
        case VKEY_HOME: move(0); break;
        case VKEY_END: move(text.size()); break;
        // Tab is not used here, so it never enters the text.
        case VKEY_TAB: return -1;
        default:
            if (command) {
                CFrame* f = getFrame();
                switch (std::tolower(key.character)) {
                    case 'a': anchor = 0; caret = text.size(); break;
                    case 'c':
                        if (f && anchor != caret) f->setClipboardText(getSelectedText());
                        break;
                    case 'x':
                        // The text is removed only if the clipboard accepted it, so a failed cut
                        // loses nothing.
                        if (f && anchor != caret && f->setClipboardText(getSelectedText())) eraseSelection();
                        break;
                    case 'v': {
                        std::string pasted;
                        // Item 0 is the clipboard's text; one request, not three (each asks the owner).
                        if (f && f->getClipboardData(0, pasted)) insertText(pasted);
                        break;
                    }
                    default: return -1;
                }
            } else if (key.character >= 32 && key.character != 127) {
                // Control characters are excluded by the condition above, so the code point is at
                // least 32.
                insert(key.character);
            } else {
                return -1;
            }
    }
    // In immediate mode each key that alters the text is reported at once; caret moves are not.
    // Otherwise the listener waits for finish().
    if (text != old && immediate) valueChanged();
    invalid();
    return 1;
}
