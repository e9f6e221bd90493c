/*
 * Draws a titled button, flat or with a gradient, and runs its two press behaviours. An on/off
 * button finishes its whole edit inside the press. A kick button keeps the edit open until
 * release: the press and the moves only change its look, and the listener hears of it in
 * onMouseUp(). Drawing takes its pressed state from the value alone.
 */
#include "platform/gui/CTextButton.h"

#include <cairo.h>

#include <cmath>

#include "platform/gui/CDrawContext.h"

CTextButton::CTextButton(const CRect& s, IControlListener* l, int32_t t, const std::string& title, Style st) : CTextLabel(s, title), buttonStyle(st) {
    // The CTextLabel constructor takes no listener or tag, so they are set here.
    listener = l;
    tag = t;
    setWantsFocus(true);
    defaultValue = 0;
}

void CTextButton::draw(CDrawContext* ctx) {
    bool on = value >= vmax;
    if (flat) {
        CRect r = size;
        // Half a pixel inwards, so that the one pixel frame covers whole pixels: an edge at 10 is
        // stroked at 10.5 and fills 10 to 11.
        r.inset(0.5, 0.5);
        ctx->setFillColor(on ? flatPressedFill : flatFill);
        ctx->drawRoundRect(r, cornerRadius, kDrawFilled);
        ctx->setLineWidth(1);
        ctx->setFrameColor(on ? flatPressedFrame : flatFrame);
        ctx->drawRoundRect(r, cornerRadius, kDrawStroked);
        drawText(ctx, text);
        setDirty(false);
        return;
    }
    cairo_t* cr = ctx->getCairo();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, size.top, 0, size.bottom);
    double lift = hover ? 0.06 : 0.0;
    if (on) {
        cairo_pattern_add_color_stop_rgb(g, 0, 0.10, 0.55 + lift, 0.78 + lift);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.06, 0.42 + lift, 0.64 + lift);
    } else {
        cairo_pattern_add_color_stop_rgb(g, 0, 0.22 + lift, 0.25 + lift, 0.30 + lift);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.16 + lift, 0.18 + lift, 0.22 + lift);
    }
    CRect r = size;
    r.inset(0.5, 0.5);
    ctx->setFillColor(CColor{0, 0, 0, 0});
    ctx->drawRoundRect(r, 4, kDrawFilled);
    cairo_save(cr);
    // The radius is limited to half the height, so that the corner arcs of a low button do not
    // overlap.
    double rad = std::min(4.0, r.getHeight() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right - rad, r.top + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r.right - rad, r.bottom - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, r.left + rad, r.bottom - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, r.left + rad, r.top + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source(cr, g);
    // Keeps the path, which the outline below strokes again.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Releases the reference from the pattern's creation; cairo holds its own for as long as the
    // pattern is a source.
    cairo_pattern_destroy(g);
    drawText(ctx, text);
    setDirty(false);
}

CMouseEventResult CTextButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    entryValue = value;
    if (buttonStyle == kKickStyle) {
        // No valueChanged() yet, as the pointer may still leave the button before release.
        value = vmax;
        invalid();
        return kMouseEventHandled;
    }
    value = value >= vmax ? vmin : vmax;
    valueChanged();
    invalid();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventNotHandled;
    // Leaving the button shows it released and coming back presses it again, without telling the
    // listener.
    float v = size.pointInside(where) ? vmax : vmin;
    if (v != value) { value = v; invalid(); }
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!isEditing()) return kMouseEventHandled;
    // A release inside sends the maximum and then the minimum, one full pulse. A release outside
    // has the value at minimum already and sends only that.
    if (value >= vmax) valueChanged();
    value = vmin;
    valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}
