#pragma once
// A text on a background, with an optional frame. Style bits choose what is drawn.
#include <cstdint>
#include <string>

#include "platform/gui/CControl.h"

class CFontDesc;
typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

enum CTextStyle : int32_t {
    kNoTextStyle = 1 << 11,     // no text
    kNoDrawStyle = 1 << 12,     // nothing at all
    kRoundRectStyle = 1 << 13,  // rounded background
    kNoFrame = 1 << 15,         // no frame
    kWordWrapStyle = 1 << 16,   // the text wraps at word boundaries; only lines that fit whole are shown
    kNoAntialiasText = 1 << 17, // text drawn without anti-aliasing
    kDoubleClickStyle = 1 << 18, // a text edit starts editing on a double click only
};

class CTextLabel : public CControl {
public:
    CTextLabel(const CRect& size, const std::string& text = "", CBitmap* background = nullptr, int32_t style = 0);
    CTextLabel(const CTextLabel& other);
    ~CTextLabel() override;

    virtual void setText(const std::string& utf8);
    const std::string& getText() const { return text; }
    // Copies the text into a caller's buffer of length bytes, always NUL-terminated.
    void getText(char* buffer, size_t length) const;
    void setTextVisible(bool v) { textVisible = v; setDirty(true); }
    bool isTextVisible() const { return textVisible; }

    void setFont(CFontDesc* font);
    CFontDesc* getFont() const { return font; }
    void setFontColor(const CColor& c) { fontColor = c; setDirty(true); }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c) { backColor = c; setDirty(true); }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& c) { frameColor = c; setDirty(true); }
    void setFrameWidth(CCoord w) { frameWidth = w; setDirty(true); }
    void setHoriAlign(CHoriTxtAlign a) { align = a; setDirty(true); }
    void setTextInset(const CPoint& p) { textInset = p; setDirty(true); }
    void setStyle(int32_t s) { style = s; setDirty(true); }
    int32_t getStyle() const { return style; }

    void draw(CDrawContext* context) override;
    // [any thread] How many times wrapping labels have laid their text out to measure it, in this
    // process: a text of thousands of lines is measured a few times only (tests hold it to that).
    static uint64_t wrapLayouts();
    // [GUI thread] Whether text, wrapped as this label (kWordWrapStyle) draws it in its font and width, is
    // no taller than its text area: it would be shown whole, no line of it left out.
    bool fitsWhole(const std::string& text) const;
    bool isTypeOf(const std::string& name) const override { return name == "CTextLabel" || CControl::isTypeOf(name); }
    CView* newCopy() const override { return new CTextLabel(*this); }

protected:
    void drawBack(CDrawContext* context);
    void drawText(CDrawContext* context, const std::string& shown);
    // The view's rectangle less the text inset: where the text goes.
    CRect textRect() const;
    // shown laid out for cr in the label's font and alignment, broken between words to lines of
    // width (the caller releases it with g_object_unref).
    PangoLayout* wrappedLayout(cairo_t* cr, const std::string& shown, CCoord width) const;
    // The height in pixels of layout as it is set now, laid out anew where it changed.
    static int measuredHeight(PangoLayout* layout);
    // The most lines, from 1 to most, that each paragraph of layout (set to end cut lines in the
    // ellipsis) may keep for the whole to be no taller than height; 0 where one line each is too tall.
    // Leaves layout at some limit it tried.
    static int paragraphLineLimit(PangoLayout* layout, int most, CCoord height);
    std::string text;
    CFontDesc* font = nullptr;
    CColor fontColor{230, 236, 245, 255};
    CColor backColor{0, 0, 0, 0};
    CColor frameColor{0, 0, 0, 0};
    CCoord frameWidth = 1;
    CHoriTxtAlign align = kCenterText;
    CPoint textInset;
    int32_t style;
    bool textVisible = true;
};
