#pragma once
// Drawing onto a cairo surface in the view coordinates of the frame.
#include <string>

#include "platform/gui/GuiTypes.h"

typedef struct _cairo cairo_t;
class CBitmap;
class CFontDesc;

class CDrawContext {
public:
    // [GUI thread] Draws onto a cairo context that the caller owns.
    explicit CDrawContext(cairo_t* cr);
    ~CDrawContext();

    void setFillColor(const CColor& c) { fill = c; }
    void setFrameColor(const CColor& c) { frame = c; }
    void setFontColor(const CColor& c) { fontColor = c; }
    CColor getFillColor() const { return fill; }
    CColor getFrameColor() const { return frame; }
    void setLineWidth(CCoord w) { lineWidth = w; }
    CCoord getLineWidth() const { return lineWidth; }
    void setAntialias(bool on) { antialias = on; }
    void setFont(CFontDesc* f) { font = f; }
    CFontDesc* getFont() const { return font; }
    // Device pixels per view pixel: 1 here, since frames draw at their own pixel size.
    double getScaleFactor() const { return 1.0; }
    void setGlobalAlpha(float a) { globalAlpha = a; }
    float getGlobalAlpha() const { return globalAlpha; }

    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void drawRoundRect(const CRect& r, CCoord radius, CDrawStyle style = kDrawFilled);
    void drawEllipse(const CRect& r, CDrawStyle style = kDrawFilled);
    void drawLine(const CPoint& a, const CPoint& b);
    // Draws the part of the bitmap that begins at offset, as large as dest.
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(), float alpha = 1.f);
    void drawString(const std::string& utf8, const CRect& r, CHoriTxtAlign align = kCenterText, bool antialiased = true);
    // Width of a text in the current font, in pixels.
    CCoord getStringWidth(const std::string& utf8);
    // [GUI thread] Width of a text in a font, measured as drawString lays it out, without a surface.
    static CCoord measureString(CFontDesc* font, const std::string& utf8);

    // Narrows the clip to r (intersected with the current clip until restoreGlobalState).
    void setClipRect(const CRect& r);
    void translate(CCoord dx, CCoord dy);
    CRect getClipRect() const { return clip; }
    void saveGlobalState();
    void restoreGlobalState();
    cairo_t* getCairo() const { return cr; }

private:
    void setSource(const CColor& c);
    cairo_t* cr;
    CColor fill = kWhiteCColor, frame = kBlackCColor, fontColor = kBlackCColor;
    CCoord lineWidth = 1;
    bool antialias = true;
    float globalAlpha = 1.f;
    CFontDesc* font = nullptr;
    CRect clip{-1e9, -1e9, 1e9, 1e9};
    struct Saved { CRect clip; float alpha; };
    Saved stack[32];
    int depth = 0;
};
