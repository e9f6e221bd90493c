#include "platform/gui/CTextLabel.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

CTextLabel::CTextLabel(const CRect& s, const std::string& t, CBitmap* bg, int32_t st) : CControl(s, nullptr, 0, bg), text(t), style(st) {
    setWantsFocus(false);
    font = new CFontDesc("Arial", 12);
}

CTextLabel::CTextLabel(const CTextLabel& o)
    : CControl(o), text(o.text), font(o.font), fontColor(o.fontColor), backColor(o.backColor), frameColor(o.frameColor),
      frameWidth(o.frameWidth), align(o.align), textInset(o.textInset), style(o.style), textVisible(o.textVisible) {
    if (font) font->remember();
}

CTextLabel::~CTextLabel() {
    if (font) font->forget();
}

void CTextLabel::setText(const std::string& utf8) {
    if (utf8 == text) return;
    text = utf8;
    setDirty(true);
}

void CTextLabel::getText(char* buffer, size_t length) const {
    if (!buffer || length == 0) return;
    size_t n = std::min(length - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void CTextLabel::setFont(CFontDesc* f) {
    if (f) f->remember();
    if (font) font->forget();
    font = f;
    setDirty(true);
}

void CTextLabel::drawBack(CDrawContext* ctx) {
    if (CBitmap* b = getDrawBackground()) ctx->drawBitmap(b, size);
    else if (!transparent && backColor.alpha) {
        ctx->setFillColor(backColor);
        if (style & kRoundRectStyle) ctx->drawRoundRect(size, 4, kDrawFilled);
        else ctx->drawRect(size, kDrawFilled);
    }
    if (!(style & kNoFrame) && frameWidth > 0 && frameColor.alpha) {
        ctx->setLineWidth(frameWidth);
        ctx->setFrameColor(frameColor);
        if (style & kRoundRectStyle) ctx->drawRoundRect(size, 4, kDrawStroked);
        else ctx->drawRect(size, kDrawStroked);
    }
}

CRect CTextLabel::textRect() const {
    CRect r = size;
    r.left += textInset.x;
    r.right -= textInset.x;
    r.top += textInset.y;
    r.bottom -= textInset.y;
    return r;
}

PangoLayout* CTextLabel::wrappedLayout(cairo_t* cr, const std::string& shown, CCoord width) const {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, font ? font->resolvedFamily().c_str() : "Liberation Sans");
    pango_font_description_set_absolute_size(fd, (font ? font->getSize() : 12) * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, align == kCenterText ? PANGO_ALIGN_CENTER : align == kRightText ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, shown.c_str(), int(shown.size()));
    return layout;
}

namespace {
std::atomic<uint64_t> gWrapLayouts{0};
}

uint64_t CTextLabel::wrapLayouts() { return gWrapLayouts.load(std::memory_order_relaxed); }

int CTextLabel::measuredHeight(PangoLayout* layout) {
    gWrapLayouts.fetch_add(1, std::memory_order_relaxed);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    return height;
}

bool CTextLabel::fitsWhole(const std::string& shown) const {
    // The label draws on image surfaces alone: one of its own lays the text out as the drawing will.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const CRect r = textRect();
    PangoLayout* layout = wrappedLayout(cr, shown, r.getWidth());
    const bool fits = measuredHeight(layout) <= r.getHeight();
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return fits;
}

int CTextLabel::paragraphLineLimit(PangoLayout* layout, int most, CCoord height) {
    // Each layout of a long text costs as much as the text is long (a box naming thousands of presets),
    // so the limit is found by halving, not tried from the top down. Fewer lines a paragraph never make
    // the text taller (a paragraph cut to n lines shows its first n - 1 as it would whole, then one
    // line), so halving finds the most that fit, as the scan from the top did.
    int fits = 0, tooTall = most + 1;
    while (tooTall - fits > 1) {
        const int lines = fits + (tooTall - fits) / 2;
        pango_layout_set_height(layout, -lines);
        (measuredHeight(layout) <= height ? fits : tooTall) = lines;
    }
    return fits;
}

void CTextLabel::drawText(CDrawContext* ctx, const std::string& shown) {
    const CRect r = textRect();
    ctx->setFont(font);
    ctx->setFontColor(fontColor);
    if (style & kWordWrapStyle) {
        // Wrapping text starts at the top and breaks between words. Only the lines that fit whole
        // are shown, the last of them ending in an ellipsis when text is left out: a line cut
        // through its middle reads as garbage.
        cairo_t* cr = ctx->getCairo();
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        cairo_clip(cr);
        PangoLayout* layout = wrappedLayout(cr, shown, r.getWidth());
        const int height = measuredHeight(layout);
        const int allLines = pango_layout_get_line_count(layout);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        bool fits = height <= r.getHeight();
        bool cutParagraphs = false;
        if (!fits && shown.find_first_of("\r\n") != std::string::npos) {
            // Text of several paragraphs too tall for the label keeps them, each on lines of its own:
            // the longest are cut to as many lines as leave room for all, each cut one ending in the
            // ellipsis (a list of names shortened, the sentence after it still read).
            if (const int lines = paragraphLineLimit(layout, allLines - 1, r.getHeight()); lines > 0) {
                pango_layout_set_height(layout, -lines);
                fits = cutParagraphs = true;
            }
            // The height limit keeps a line of every paragraph: where even that is too tall, the text
            // runs on in one paragraph, so that its last whole line shown ends in the ellipsis.
            if (!fits) {
                std::string runOn = shown;
                for (char& c : runOn)
                    if (c == '\n' || c == '\r') c = ' ';
                pango_layout_set_text(layout, runOn.c_str(), int(runOn.size()));
            }
        }
        if (!cutParagraphs) pango_layout_set_height(layout, int(r.getHeight() * PANGO_SCALE));
        cairo_set_source_rgba(cr, fontColor.red / 255.0, fontColor.green / 255.0, fontColor.blue / 255.0, fontColor.alpha / 255.0 * ctx->getGlobalAlpha());
        cairo_move_to(cr, r.left, r.top);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_restore(cr);
        return;
    }
    ctx->drawString(shown, r, align, !(style & kNoAntialiasText));
}

void CTextLabel::draw(CDrawContext* ctx) {
    if (!(style & kNoDrawStyle)) {
        drawBack(ctx);
        if (textVisible && !(style & kNoTextStyle)) drawText(ctx, text);
    }
    setDirty(false);
}
