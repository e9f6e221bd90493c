#pragma once
// A text field edited in place, on one line, or with kWordWrapStyle broken between words into the
// lines that fit whole in the field (while editing, the caret's line is always among them). The length limit counts UTF-8 characters; in
// immediate mode every keystroke reports the changed text to the listener, otherwise the text
// is reported when the edit ends (Return or loss of focus). Escape restores the old text.
// Selection as in any text field: Shift with the arrows, Home and End; Control+A; a double click
// selects a word, a drag the characters it passes; typing, Backspace and Delete replace the
// selection; Control+X, C and V cut, copy and paste through the frame's clipboard.
#include <algorithm>

#include "platform/gui/CTextLabel.h"

class CTextEdit : public CTextLabel {
public:
    CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, const std::string& text = "", CBitmap* background = nullptr,
              int32_t style = 0);

    void setMaxLength(int32_t characters) { maxLength = characters; }
    int32_t getMaxLength() const { return maxLength; }
    void setImmediateTextChange(bool on) { immediate = on; }
    bool getImmediateTextChange() const { return immediate; }
    bool isEditingText() const { return editingText; }
    void setText(const std::string& utf8) override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;
    bool isTypeOf(const std::string& name) const override { return name == "CTextEdit" || CTextLabel::isTypeOf(name); }
    CView* newCopy() const override { return new CTextEdit(*this); }

    static size_t utf8Length(const std::string& s);

    // The selected bytes [start, end) of the text; empty when start == end (then the caret).
    size_t getSelectionStart() const { return std::min(anchor, caret); }
    size_t getSelectionEnd() const { return std::max(anchor, caret); }
    std::string getSelectedText() const { return text.substr(getSelectionStart(), getSelectionEnd() - getSelectionStart()); }
    size_t getCaret() const { return caret; }
    // Selects bytes [from, to) (clamped to the text, moved to character starts); the caret goes to to.
    void setSelection(size_t from, size_t to);

private:
    void insert(int32_t codepoint);
    void insertText(const std::string& utf8);
    bool eraseSelection();
    // Byte offset of the character boundary nearest to a point (the view's coordinates).
    size_t offsetAt(const CPoint& where) const;
    CCoord textLeft() const;
    bool wraps() const { return style & kWordWrapStyle; }
    // Wrapped text while editing: selection, lines and caret, scrolled by whole lines.
    void drawWrapped(CDrawContext* context);
    int32_t firstLine = 0;  // the first line shown of wrapped text while editing
    bool dragging = false;
    bool justFocused = false;  // the edit began and no press or key reached the field since
    size_t anchor = 0;  // byte offset of the selection's fixed end
    void finish(bool commit);
    int32_t maxLength = 255;
    bool immediate = false;
    bool editingText = false;
    std::string before;
    size_t caret = 0;  // byte offset
};
