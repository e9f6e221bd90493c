/*
 * Draws shapes, bitmaps and text through a cairo context that it borrows and does not destroy.
 * Colours, line width and font are kept in fields and handed to cairo with each drawing call,
 * while clip and translation go straight into cairo's state. saveGlobalState and
 * restoreGlobalState have to be paired around temporary changes to these. Text for both measuring
 * and drawing is laid out by makeLayout, so widths and output agree on font and size.
 */
#include "platform/gui/CDrawContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"

// This save and the destructor's restore hand the cairo context back without the clips and
// translations made in between; it has to outlive this object.
CDrawContext::CDrawContext(cairo_t* c) : cr(c) { cairo_save(cr); }
CDrawContext::~CDrawContext() { cairo_restore(cr); }

void CDrawContext::setSource(const CColor& c) {
    // Colour parts of 0 to 255 become 0 to 1, and globalAlpha scales the opacity: alpha 255 with a
    // globalAlpha of 0.5 gives 0.5.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * globalAlpha);
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style) {
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (style != kDrawStroked) {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        setSource(fill);
        cairo_fill(cr);
    }
    if (style != kDrawFilled) {
        // Strokes stay inside the rectangle, as a frame drawn along its edge.
        double h = lineWidth / 2;
        cairo_rectangle(cr, r.left + h, r.top + h, r.getWidth() - lineWidth, r.getHeight() - lineWidth);
        cairo_set_line_width(cr, lineWidth);
        setSource(frame);
        cairo_stroke(cr);
    }
}

void CDrawContext::drawRoundRect(const CRect& r, CCoord rad, CDrawStyle style) {
    double x = r.left, y = r.top, w = r.getWidth(), h = r.getHeight();
    // A larger radius would make the corner arcs overlap; a 30 by 8 rectangle asked for 10 gets 4
    // and so has round ends.
    rad = std::min({rad, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    if (style != kDrawStroked) { setSource(fill); cairo_fill_preserve(cr); }
    if (style != kDrawFilled) { setSource(frame); cairo_set_line_width(cr, lineWidth); cairo_stroke_preserve(cr); }
    // The preserving calls keep the path so that fill and stroke can share it; it has to be
    // dropped here or the next shape would include it.
    cairo_new_path(cr);
}

void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style) {
    cairo_save(cr);
    cairo_translate(cr, r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
    cairo_scale(cr, r.getWidth() / 2, r.getHeight() / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restored before stroking, since the scale would stretch the line width as well. The path is
    // not part of cairo's saved state and remains.
    cairo_restore(cr);
    if (style != kDrawStroked) { setSource(fill); cairo_fill_preserve(cr); }
    if (style != kDrawFilled) { setSource(frame); cairo_set_line_width(cr, lineWidth); cairo_stroke_preserve(cr); }
    cairo_new_path(cr);
}

void CDrawContext::drawLine(const CPoint& a, const CPoint& b) {
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, lineWidth);
    setSource(frame);
    cairo_stroke(cr);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
    if (!bitmap || dest.isEmpty()) return;
    // The rows shown and one more (a fractional place rounds either way): a strip of frames is
    // decoded as far as the frame drawn.
    const double lastRow = std::ceil(offset.y + dest.getHeight()) + 1;
    const bool someRows = lastRow >= 1.0 && lastRow < double(CBitmap::kAllRows);   // false for NaN too
    cairo_surface_t* pixels = bitmap->getSurfaceRows(someRows ? int(lastRow) : CBitmap::kAllRows);
    if (!pixels) return;
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
    cairo_clip(cr);
    // Shifts the surface so that its pixel at offset lands on dest's top-left corner; the clip
    // hides the rest.
    cairo_set_source_surface(cr, pixels, dest.left - offset.x, dest.top - offset.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr, alpha * globalAlpha);
    cairo_restore(cr);
}

// The caller owns the returned layout and has to unref it. A null font falls back to Liberation
// Sans at 12.
static PangoLayout* makeLayout(cairo_t* cr, CFontDesc* font, const std::string& text) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, font ? font->resolvedFamily().c_str() : "Liberation Sans");
    pango_font_description_set_absolute_size(fd, (font ? font->getSize() : 12.0) * PANGO_SCALE);
    if (font && (font->getStyle() & CFontDesc::kBoldFace)) pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
    if (font && (font->getStyle() & CFontDesc::kItalicFace)) pango_font_description_set_style(fd, PANGO_STYLE_ITALIC);
    pango_layout_set_font_description(layout, fd);
    // The layout has taken its own copy of the description.
    pango_font_description_free(fd);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    return layout;
}

CCoord CDrawContext::getStringWidth(const std::string& utf8) {
    PangoLayout* layout = makeLayout(cr, font, utf8);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

CCoord CDrawContext::measureString(CFontDesc* f, const std::string& utf8) {
    // Measuring needs a cairo context but no drawing target, so a throwaway 1 by 1 surface serves.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* c = cairo_create(surface);
    PangoLayout* layout = makeLayout(c, f, utf8);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(c);
    cairo_surface_destroy(surface);
    return w;
}

void CDrawContext::drawString(const std::string& utf8, const CRect& r, CHoriTxtAlign align, bool antialiased) {
    if (utf8.empty() || r.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    PangoLayout* layout = makeLayout(cr, font, utf8);
    if (!antialiased) {
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
        cairo_font_options_destroy(fo);
        // Pango has to be told that its context changed, or the layout could keep results made
        // with the earlier options.
        pango_layout_context_changed(layout);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double x = r.left;
    if (align == kCenterText) x = r.left + (r.getWidth() - w) / 2;
    else if (align == kRightText) x = r.right - w;
    double y = r.top + (r.getHeight() - h) / 2;
    setSource(fontColor);
    // Whole pixels keep the text from being blurred by a fractional origin after centring.
    cairo_move_to(cr, std::round(x), std::round(y));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
}

// Cairo can only narrow a clip, so a larger rectangle does not widen it again; that takes
// restoreGlobalState. The clip field simply holds the last rectangle given.
void CDrawContext::setClipRect(const CRect& r) {
    clip = r;
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
}

// Colours, line width and font are not saved and stay as last set. depth counts on past the 32
// slots, so each restore still meets its own cairo_save.
void CDrawContext::saveGlobalState() {
    if (depth < 32) stack[depth] = {clip, globalAlpha};
    ++depth;
    cairo_save(cr);
}

void CDrawContext::restoreGlobalState() {
    // A restore without a save is ignored, which protects the save made in the constructor.
    if (depth == 0) return;
    --depth;
    cairo_restore(cr);
    if (depth < 32) { clip = stack[depth].clip; globalAlpha = stack[depth].alpha; }
}

void CDrawContext::translate(CCoord dx, CCoord dy) { cairo_translate(cr, dx, dy); }
