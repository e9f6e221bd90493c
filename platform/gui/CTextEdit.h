#pragma once
// A single-line text field edited in place. The length limit counts UTF-8 characters; in
// immediate mode every keystroke reports the changed text to the listener, otherwise the text
// is reported when the edit ends (Return or loss of focus). Escape restores the old text.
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
    int32_t onKeyDown(VstKeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;
    bool isTypeOf(const std::string& name) const override { return name == "CTextEdit" || CTextLabel::isTypeOf(name); }
    CView* newCopy() const override { return new CTextEdit(*this); }

    static size_t utf8Length(const std::string& s);

private:
    void insert(int32_t codepoint);
    void finish(bool commit);
    int32_t maxLength = 255;
    bool immediate = false;
    bool editingText = false;
    std::string before;
    size_t caret = 0;  // byte offset
};
