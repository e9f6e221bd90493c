/*
 * Draws the table's images with Cairo and Pango and can encode them as PNG. paintPng calls paint,
 * which gets the pixel size from imageSize, creates one surface for all frames and walks them from
 * top to bottom. Each frame gets its own translation, clip and scale, so the helpers in the
 * unnamed namespace draw in 100 percent units from (0, 0). The on-screen keyboard is the
 * exception: it is drawn in pixels from tables per scale. Colours come from the theme, and button
 * and segment labels pass a contrast check. The helpers keep no state between calls, apart from
 * what they leave set in the Cairo context until the frame is restored.
 */
#include "tools/imagegen/Painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "tools/imagegen/Theme.h"

namespace imagegen {
namespace {

using Cr = cairo_t*;

// Straight blend per channel: t = 0 gives a, t = 1 gives b, and 0.25 between black and white gives
// 0.25 in each channel. t is not clamped, so callers keep it within 0 to 1.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// Replaces the context's current source, including a gradient set before. That is why the helpers
// call it between filling a body and stroking its edge.
void set(Cr cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Relative luminance and contrast ratio as the web's accessibility rules define them.
double luminance(Rgb c) {
    // Channels are stored gamma encoded and must be made linear before they are weighted: a mid
    // grey of 0.5 counts as only about 0.21 of full light.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1 and black 0, the range contrast relies on.
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The ink for a label on ground: the wanted colour where it reads clearly (4.5:1), else the
// theme's text or background colour, else white or black, whichever stands out most. A light
// theme's dim grey on a dark well, or dark text on a mid-grey button, would otherwise all but vanish.
Rgb readable(const Theme& t, Rgb ground, Rgb wanted) {
    // The order is the preference: the wanted colour is kept whenever it passes, even if another
    // would stand out more.
    for (Rgb c : {wanted, t.text, t.back})
        if (contrast(c, ground) >= 4.5) return c;
    // Reached only when none of the three passes. Starting from the wanted colour and replacing it
    // only on a strictly higher contrast keeps it on a tie.
    Rgb best = wanted;
    // White and black close the gap: whatever the ground, one of them reaches at least the square
    // root of 21, about 4.58, so the result still clears 4.5.
    for (Rgb c : {t.text, t.back, Rgb{1, 1, 1}, Rgb{0, 0, 0}})
        if (contrast(c, ground) > contrast(best, ground)) best = c;
    return best;
}
// An inactive label: the ink faded towards its ground, yet still readable (3.5:1) on each of grounds.
Rgb faded(Rgb ink, std::initializer_list<Rgb> grounds) {
    // Starts at the unfaded ink, which is what comes back when even the first step of 5 percent
    // falls below the limit.
    Rgb out = ink;
    // Fades in steps of 5 percent, up to about 60, and keeps the last step that passed on every
    // ground.
    for (double k = 0.05; k <= 0.6; k += 0.05) {
        // The fade heads for the first ground only; the others are just checked. The list must
        // therefore hold at least one colour, with the main ground in front.
        const Rgb c = mix(ink, *grounds.begin(), k);
        // One failing ground ends the search, and out still holds the previous step, so a
        // half-checked colour is never returned.
        for (Rgb g : grounds)
            if (contrast(c, g) < 3.5) return out;
        out = c;
    }
    return out;
}

// Adds a closed path and paints nothing: the caller fills or strokes it. A path already in the
// context stays there and would be painted along with it.
void roundRect(Cr cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side, so that opposite corners cannot overlap: a
    // radius of 6 in a 10 by 8 box becomes 4. Negative values end at 0, square corners.
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    // Without a fresh subpath Cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // The four arcs run clockwise from the top right corner, as y points down. Cairo joins each
    // arc to the end of the last one with a straight line, which makes the right, bottom and left
    // sides; closing the path adds the top.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Horizontal placing only; text centres every label vertically in its box.
enum Align { Left, Center, Right };

// Draws one label in the box x, y, w, h, with size in the same 100 percent units, so the context's
// scale enlarges it with everything else. Nothing is wrapped, shrunk or cut here: a label wider
// than its box runs over, on both sides when centred, until the frame's clip ends it. The string
// must be UTF-8, as Pango expects.
void text(Cr cr, const std::string& s, double x, double y, double w, double h, double size, Rgb c, double alpha = 1.0,
          bool bold = true, Align align = Center, bool mono = false) {
    if (s.empty()) return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, mono ? "Liberation Mono" : "Liberation Sans");
    // Pango counts in fractions of 1 / PANGO_SCALE, so a size such as 9.5 survives the conversion.
    // The absolute size keeps the font resolution of the machine out of the result.
    pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
    pango_font_description_set_weight(fd, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, fd);
    // The layout has taken its own copy of the description, so this one can go at once.
    pango_font_description_free(fd);
    pango_layout_set_text(layout, s.c_str(), int(s.size()));
    PangoRectangle ink, logical;
    // Placing uses the logical box, not the ink: its height comes from the font, so labels with
    // and without descenders share a baseline.
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double tx = align == Left ? x : align == Right ? x + w - logical.width : x + (w - logical.width) / 2;
    // A box lower than the line of text gives a negative offset: 12 against 14 starts the text one
    // unit above the box, so it overhangs equally at top and bottom.
    double ty = y + (h - logical.height) / 2;
    set(cr, c, alpha);
    // Pango draws with the layout's top left corner at the current point, not its baseline.
    cairo_move_to(cr, tx, ty);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Cuts a table label at each '|' into the texts of a switch or button group: "-|+" gives two
// parts. Null gives an empty list, but an empty string gives one empty part, so callers that index
// the list depend on the row having a label.
std::vector<std::string> split(const char* label) {
    std::vector<std::string> out;
    if (!label) return out;
    std::string s(label);
    size_t a = 0;
    while (true) {
        size_t b = s.find('|', a);
        // Without a further separator the rest of the string is taken. A trailing '|' leaves the
        // start at the string's end, which substr allows, and adds an empty part.
        out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return out;
}

// Fills a rounded body with a vertical gradient and draws its edge. The gradient runs from y to y
// + h, so every panel shows the full shading wherever it stands.
void panelFill(Cr cr, const Theme& t, double x, double y, double w, double h, double radius) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
    Rgb top = mix(t.panel, t.text, 0.035), bottom = mix(t.panel, t.back, 0.25);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    // The half unit inset centres the one unit edge on pixel middles at 100 percent: it then
    // covers whole pixels and stays inside the box.
    roundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, radius);
    cairo_set_source(cr, g);
    // Keeps the path, so the same outline can be stroked after the source has changed.
    cairo_fill_preserve(cr);
    // Releases only this function's reference; the context holds its own while the pattern is its
    // source.
    cairo_pattern_destroy(g);
    set(cr, t.panelEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The dark recessed box behind displays, menus and switches. Unlike panelFill it takes the outline
// exactly as given, so callers wanting a crisp edge add the half unit themselves, as in (0.5, 0.5,
// w - 1, h - 1).
void well(Cr cr, const Theme& t, double x, double y, double w, double h, double r) {
    roundRect(cr, x, y, w, h, r);
    set(cr, t.well);
    cairo_fill_preserve(cr);
    set(cr, t.panelEdge, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A section panel: gradient body, title in the top-left corner and a hairline under it.
void sectionPanel(Cr cr, const Theme& t, double w, double h, const char* title, int id) {
    panelFill(cr, t, 0, 0, w, h, 6);
    // Display wells where the panels put their curve displays (which redraw this image's
    // part under them).
    struct Well { int first, last; double x, y, w, h; };
    // Each row covers an inclusive range of ids: 12 falls in 10 to 13 and gets the LFO well. The
    // rectangles are the display areas themselves, and moving a display in the layout means
    // changing its row here.
    static const Well wells[] = {
        {2, 5, 80, 115, 77, 41},    // oscillator wave preview
        {10, 13, 69, 65, 77, 41},   // LFO shape
        {15, 15, 218, 121, 70, 53}, // step editor curve
        {29, 29, 218, 121, 70, 53},
        {21, 21, 21, 85, 152, 39},  // output curve
    };
    // The outline is laid half a unit outside the display area, so the border surrounds it instead
    // of running under it: for x = 80 and w = 77 the edge covers 79 to 80 and 157 to 158.
    for (const auto& wl : wells)
        if (id >= wl.first && id <= wl.last) well(cr, t, wl.x - 0.5, wl.y - 0.5, wl.w + 1, wl.h + 1, 3);
    // Both step sections get sixteen wells in two rows of eight, 36 apart across and 47 down. Step
    // 9 is column 1 of row 1, at (57.5, 66.5). With its edge a well covers 36 by 40, the size of
    // the step selection frame, image 805.
    if (id == 15 || id == 29)
        for (int k = 0; k < 16; ++k) well(cr, t, 21 + 36 * (k % 8) + 0.5, 19 + 47 * (k / 8) + 0.5, 35, 39, 2);
    text(cr, title ? title : "", 10, 3, w - 20, 14, 9.5, t.dim, 1.0, true, Left);
    cairo_move_to(cr, 8, 17.5);
    cairo_line_to(cr, w - 8, 17.5);
    set(cr, t.panelEdge, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The whole editor: background and the outline of every section at its place.
void editorBackground(Cr cr, const Theme& t, double w, double h, bool perf) {
    set(cr, t.back);
    cairo_paint(cr);
    // The wide editor, 1024 against 912, has 112 more on its left; every coordinate below is
    // written for the narrow one and shifted by this amount.
    double o = perf ? 112 : 0;
    struct R { double x, y, w, h; const char* title; };
    const R rects[] = {
        {6, 6, 900, 38, nullptr},   {11, 47, 236, 24, nullptr}, {253, 45, 259, 67, nullptr}, {517, 45, 188, 252, nullptr},
        {709, 45, 197, 252, nullptr}, {709, 300, 197, 229, nullptr}, {55, 300, 323, 198, nullptr}, {382, 300, 323, 198, nullptr},
        {61, 500, 643, 22, nullptr}, {6, 303, 47, 227, nullptr},
    };
    // Later rectangles lie over earlier ones, so their order in the list is the stacking order.
    for (const auto& r : rects) panelFill(cr, t, r.x + o, r.y, r.w, r.h, 6);
    for (const auto& r : rects)
        if (r.title) text(cr, r.title, r.x + o + 8, r.y + 3, r.w - 16, 14, 9.5, t.dim, 1.0, true, Left);
    // The mixer's knobs fill its strip from the top: its title stands upright in the gap left of
    // the first knob (253 to 273), above the oscillator panel that covers the strip from y = 72.
    cairo_save(cr);
    // Moves the origin to the middle of the gap, so the turn happens around the centre of the
    // text. The 25 by 20 box below is centred on that origin and, once turned, covers x 253 to 273
    // and y 47 to 72.
    cairo_translate(cr, 253 + o + 10, 47 + 12.5);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, "MIX", -12.5, -10, 25, 20, 8, t.dim, 1.0, true, Center);
    // Drops the rotation; the text that follows is drawn upright from the editor's corner again.
    cairo_restore(cr);
    // The product name sits at the top bar's right end, left of the output meters (822 to 892).
    text(cr, "ZELVO", 6 + o + 712, 6, 80, 38, 17, t.text, 0.9, true, Right);
    // The box before this one ends at 792 and is right aligned, while this one starts at 794 and
    // is left aligned, so the gap stays about two units whatever the font's widths.
    text(cr, "1.5", 6 + o + 794, 6, 24, 38, 11, t.accent, 1.0, true, Left);
    if (perf) {
        // The extra strip is 118 wide because the shifted sections begin at 6 + 112. Its corners
        // are square, as it fills the image's left edge from top to bottom.
        panelFill(cr, t, 0, 0, 118, 535, 0);
        text(cr, "PERFORM", 8, 6, 102, 14, 9.5, t.dim, 1.0, true, Center);
    }
    (void)w;
    (void)h;
}

// Draws one step of a rotary control: the dark track, the value arc, the shaded body and the
// pointer. The arc and the pointer use the same angle, so they cannot disagree.
void knob(Cr cr, const Theme& t, double size, int frame, int frames, bool bipolar) {
    // The first frame is 0 and the last is 1, hence the division by one less than the count. A
    // single frame gives 0 instead of dividing by zero.
    double v = frames > 1 ? double(frame) / (frames - 1) : 0.0;
    // The ring stays within the image: at 36 its radius is 15.48 and its half width 1.35, together
    // 16.83 of 18. The lower limit of 1.5 keeps small knobs visible, as 16 x 0.075 would be only
    // 1.2.
    double c = size / 2, ring = size * 0.43, lw = std::max(1.5, size * 0.075);
    // Angles grow clockwise because y points down: the track starts at the lower left, passes the
    // top at 1.5 pi and ends at the lower right, 270 degrees later.
    double a0 = 0.75 * M_PI, a1 = 2.25 * M_PI, av = a0 + v * (a1 - a0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, lw);
    set(cr, t.well);
    cairo_arc(cr, c, c, ring, a0, a1);
    cairo_stroke(cr);
    set(cr, t.accent);
    double mid = 1.5 * M_PI;
    if (bipolar) {
        // The centre frame shows no arc at all. The tolerance absorbs rounding in av, which need
        // not land exactly on the middle.
        if (std::fabs(av - mid) > 1e-3) {
            // Cairo runs an arc towards growing angles and adds full turns to an end that is
            // smaller than its start. Left of the centre the ends must be swapped, or the arc
            // would go the long way round.
            if (av > mid) cairo_arc(cr, c, c, ring, mid, av);
            else cairo_arc(cr, c, c, ring, av, mid);
            cairo_stroke(cr);
        }
    } else if (v > 0) {
        cairo_arc(cr, c, c, ring, a0, av);
        cairo_stroke(cr);
    }
    double body = size * 0.31;
    // The gradient runs diagonally, lighter at the top left, so the body looks lit from there in
    // every frame while only the pointer turns.
    cairo_pattern_t* g = cairo_pattern_create_linear(c - body, c - body, c + body, c + body);
    Rgb hi = mix(t.control, t.text, 0.18), lo = mix(t.control, t.back, 0.35);
    cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
    cairo_arc(cr, c, c, body, 0, 2 * M_PI);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    set(cr, t.back, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, t.text);
    cairo_set_line_width(cr, std::max(1.5, size * 0.06));
    // The pointer covers 25 to 90 percent of the body's radius. At half value the cosine is 0 and
    // the sine -1, so it points straight up.
    cairo_move_to(cr, c + std::cos(av) * body * 0.25, c + std::sin(av) * body * 0.25);
    cairo_line_to(cr, c + std::cos(av) * body * 0.9, c + std::sin(av) * body * 0.9);
    cairo_stroke(cr);
}

// Draws all positions of a switch with one of them lit. The caller passes the frame number as lit,
// so frame 2 is the picture for the third position.
void segments(Cr cr, const Theme& t, double w, double h, const std::vector<std::string>& labels, int lit, bool vertical) {
    int n = std::max<int>(1, int(labels.size()));
    well(cr, t, 0.5, 0.5, w - 1, h - 1, 4);
    for (int i = 0; i < n; ++i) {
        // Positions come from the full size times i / n, so no rounding adds up: 250 over 4 labels
        // puts the third one at 125.
        double x = vertical ? 0 : w * i / n, y = vertical ? h * i / n : 0;
        double sw = vertical ? w : w / n, sh = vertical ? h / n : h;
        if (i == lit) {
            // Inset far enough to leave the well's border visible around the lit field.
            roundRect(cr, x + 1.5, y + 1.5, sw - 3, sh - 3, 3);
            set(cr, t.accent);
            cairo_fill(cr);
        } else if (i > 0) {
            set(cr, t.panelEdge);
            // A divider belongs to the field after it, so the first has none and a lit one hides
            // its own. Rounding plus a half puts the line on one pixel at 100 percent: 62.5
            // becomes 63.5.
            cairo_set_line_width(cr, 1);
            if (vertical) { cairo_move_to(cr, 3, std::round(y) + 0.5); cairo_line_to(cr, w - 3, std::round(y) + 0.5); }
            else { cairo_move_to(cr, std::round(x) + 0.5, 3); cairo_line_to(cr, std::round(x) + 0.5, h - 3); }
            cairo_stroke(cr);
        }
        // The ink is checked against the ground it really lies on, the accent for the lit field
        // and the well for the rest. The size follows low fields: 15 high gives 9, while 18 high
        // is held at 9.5.
        text(cr, labels[size_t(i)], x, y, sw, sh, std::min(9.5, sh * 0.6), i == lit ? readable(t, t.accent, t.back) : readable(t, t.well, t.dim));
    }
}

// Draws a push button for any kind that needs one; the callers translate their frame numbers into
// these states, whose order differs from the frames' order. The body colour is settled first,
// because the gradient, the label's ink and the disk icon all derive from it.
void button(Cr cr, const Theme& t, double w, double h, const std::string& label, int state /*0 off,1 on,2 pressed,3 disabled,4 hover*/) {
    Rgb body = t.control;
    if (state == 1) body = mix(t.control, t.accent, 0.35);
    if (state == 2) body = mix(t.control, t.back, 0.45);
    if (state == 4) body = mix(t.control, t.text, 0.12);
    // Inactive: the body half faded into the panel it lies on, drawn opaque so the label's
    // contrast is the one the user sees.
    if (state == 3) body = mix(t.panel, t.control, 0.45);
    const double alpha = 1.0;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    // A pressed button gets no light upper edge, so it looks sunk rather than raised.
    Rgb top = mix(body, t.text, state == 2 ? 0.0 : 0.08), bot = mix(body, t.back, 0.2);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, bot.r, bot.g, bot.b, alpha);
    roundRect(cr, 0.5, 0.5, w - 1, h - 1, std::min(4.0, h / 3));
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    set(cr, state == 1 ? t.accent : t.panelEdge, alpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A single colour standing for the gradient behind the label, since the contrast check needs
    // one value and not a range.
    const Rgb ground = mix(body, t.back, 0.1);
    Rgb tc = readable(t, ground, state == 1 ? mix(t.accent, t.text, 0.3) : state == 2 ? t.accent : t.text);
    // Inactive: a fainter label that still reads.
    if (state == 3) tc = faded(tc, {ground, mix(body, t.text, 0.08), mix(body, t.back, 0.2)});
    const double textAlpha = alpha;
    // Compares the whole label, so a row gets the icon by carrying exactly this text.
    if (label == "DISK") {
        // A disk: body, label window and shutter, for a button too narrow for a word.
        const double s = std::min(w, h) * 0.62, x = (w - s) / 2, y = (h - s) / 2;
        set(cr, tc, textAlpha);
        // The outline has its top right corner cut off by 22 percent of the side. On the 16 by 18
        // button the side is 16 x 0.62 = 9.92, starting at (3.04, 4.04).
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + s * 0.78, y);
        cairo_line_to(cr, x + s, y + s * 0.22);
        cairo_line_to(cr, x + s, y + s);
        cairo_line_to(cr, x, y + s);
        cairo_close_path(cr);
        cairo_fill(cr);
        set(cr, body, alpha);
        // Both rectangles are filled together in the body's colour and so look cut out of the
        // disk.
        cairo_rectangle(cr, x + s * 0.22, y + s * 0.55, s * 0.56, s * 0.45);
        cairo_rectangle(cr, x + s * 0.25, y, s * 0.45, s * 0.3);
        cairo_fill(cr);
        // Leaves before the text call, which would print the word over the icon.
        return;
    }
    // The font shrinks with low buttons, 14 high giving 8.12, and stops growing at 9.
    text(cr, label, 0, 0, w, h, std::min(9.0, h * 0.58), tc, textAlpha);
}

// w and h include the halo's margin on all sides, while the lamp itself keeps its size.
void led(Cr cr, const Theme& t, double w, double h, double margin, int state /*0 off, 1 on, 2 faint*/) {
    // With a halo, 24 less twice 8 leaves 8 and a radius of 3.5; without one, 8 gives the same
    // 3.5.
    double cx = w / 2, cy = h / 2, r = (std::min(w, h) - 2 * margin) / 2 - 0.5;
    if (state != 0 && margin > 0) {
        // The gradient begins at the lamp's edge and reaches zero alpha at the margin's end, so
        // the halo is gone before the clip could cut it. The end stop keeps the lamp's colour,
        // which leaves the hue unchanged while it fades.
        cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, r, cx, cy, r + margin);
        cairo_pattern_add_color_stop_rgba(g, 0, t.led.r, t.led.g, t.led.b, state == 1 ? 0.55 : 0.2);
        cairo_pattern_add_color_stop_rgba(g, 1, t.led.r, t.led.g, t.led.b, 0);
        cairo_arc(cr, cx, cy, r + margin, 0, 2 * M_PI);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    // Drawn after the halo, which also covers this disc and would otherwise tint it from above.
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    if (state == 0) set(cr, mix(t.well, t.control, 0.5));
    else set(cr, t.led, state == 1 ? 1.0 : 0.4);
    cairo_fill_preserve(cr);
    set(cr, t.back, 0.7);
    cairo_set_line_width(cr, 0.75);
    cairo_stroke(cr);
}

void menuField(Cr cr, const Theme& t, double w, double h) {
    well(cr, t, 0.5, 0.5, w - 1, h - 1, 3);
    // Narrow menus carry a value display over them: no arrow to show through.
    if (w >= 40) {
        // The arrow keeps a fixed distance from the right edge whatever the width: in an 80 wide
        // field it spans 70 to 76.
        double ax = w - 7, ay = h / 2;
        cairo_move_to(cr, ax - 3, ay - 1.5);
        cairo_line_to(cr, ax + 3, ay - 1.5);
        cairo_line_to(cr, ax, ay + 2);
        cairo_close_path(cr);
        set(cr, t.dim);
        cairo_fill(cr);
    }
}

// Draws a small picture of one envelope stage. which selects the stage and shape, the frame
// number, its bend: 0, 1 or 2.
void curve(Cr cr, const Theme& t, double w, double h, const char* which, int shape) {
    // Null becomes an empty name, which takes the falling branch below, like decay and release.
    std::string k(which ? which : "");
    well(cr, t, 0.5, 0.5, w - 1, h - 1, 2);
    cairo_set_line_width(cr, 1.2);
    set(cr, t.accent);
    // y0 is the bottom and y1 the top, so a value of 1 is drawn high.
    double x0 = 3, x1 = w - 3, y0 = h - 3, y1 = 3;
    auto f = [&](double u) {
        // All three shapes run from 0 to 1 and differ in between: at u = 0.5 they give about 0.78,
        // 0.5 and 0.14, so shape 0 moves early and shape 2 late.
        double e = shape == 0 ? std::pow(u, 0.35) : shape == 1 ? u : std::pow(u, 2.8);
        return e;
    };
    for (int i = 0; i <= 24; ++i) {
        double u = i / 24.0, v;
        // Attack rises along f and decay and release fall as its mirror. Sustain ignores u and is
        // a level line, at 0.30, 0.55 or 0.80 for the three frames.
        if (k == "attack") v = f(u);
        else if (k == "sustain") v = 0.55 + (shape - 1) * 0.25;
        else v = 1 - f(u);
        double x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * v;
        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

// Keyboard geometry of the on-screen keyboard, per scale index: positions of the keys in one
// octave and the shapes they are made of.
struct KeyRect { double l, t, r, b; };
// Draws three octaves and a closing C in pixels, not in 100 percent units, and must therefore get
// an unscaled context. si runs from 1 to 3 and picks the tables, whose positions are set for each
// scale rather than computed from one another.
void keyboard(Cr cr, const Theme& t, int si) {
    static const double octave[3] = {98, 147, 196};
    static const double cCorr[3] = {2, 4, 3};
    // Left edges of the twelve keys from C to B. An octave's keys are these values plus the
    // octave's width times its number.
    static const double xs[3][12] = {
        {2, 13, 23, 27, 37, 46, 55, 65, 69, 79, 83, 93},
        {2, 19, 35, 40, 56, 69, 82, 98, 103, 119, 124, 140},
        {2, 23, 43, 51, 71, 89, 107, 127, 135, 155, 163, 183},
    };
    // The last C lies outside the three octaves of twelve keys and so has its own position and
    // shape.
    static const double topC[3] = {296, 445, 592};
    // shapes: 0 C/F, 1 black, 2 D/G/A, 3 E/B, 4 top C, 5 first C
    static const std::vector<KeyRect> shapes[3][6] = {
        {{{0, 0, 8, 42}, {0, 40, 13, 61}}, {{0, 1, 9, 39}}, {{0, 0, 3, 42}, {-5, 40, 8, 61}}, {{0, 0, 8, 42}, {-5, 40, 8, 61}},
         {{0, 0, 13, 1}, {0, 1, 14, 59}, {0, 58, 13, 61}}, {{2, 0, 8, 1}, {0, 1, 8, 42}, {0, 40, 13, 60}, {2, 60, 13, 61}}},
        {{{0, 0, 12, 62}, {0, 60, 20, 92}}, {{0, 1, 15, 59}}, {{0, 0, 4, 62}, {-8, 60, 12, 92}}, {{0, 0, 12, 62}, {-8, 60, 12, 92}},
         {{0, 0, 20, 1}, {0, 1, 21, 89}, {0, 88, 20, 92}}, {{3, 0, 12, 1}, {0, 1, 12, 62}, {0, 61, 20, 91}, {3, 91, 20, 92}}},
        {{{0, 0, 16, 82}, {0, 80, 26, 122}}, {{0, 1, 18, 78}}, {{0, 0, 6, 82}, {-10, 80, 16, 122}}, {{0, 0, 16, 82}, {-10, 80, 16, 122}},
         {{0, 0, 26, 2}, {0, 2, 28, 118}, {0, 118, 26, 122}}, {{3, 0, 16, 1}, {0, 1, 16, 82}, {0, 80, 26, 121}, {3, 120, 26, 122}}},
    };
    // Sorts the twelve keys by outline: keys with the same neighbours share one, as C and F do.
    // Entry 1 also serves as the test for black keys.
    static const int shapeOf[12] = {0, 1, 2, 1, 3, 0, 1, 2, 1, 2, 1, 3};
    int s = si - 1;
    set(cr, t.back);
    // Pixels no key covers keep this colour and so become the gaps between the keys.
    cairo_paint(cr);
    // Adds all rectangles of a shape to one path and fills it once, so overlapping parts leave no
    // seam. Offsets are relative to the key's upper part; negative ones widen a white key to the
    // left below the black key.
    auto fillShape = [&](double x, int shape, Rgb c) {
        for (const auto& r : shapes[s][shape]) cairo_rectangle(cr, x + r.l, r.t, r.r - r.l, r.b - r.t);
        set(cr, c);
        cairo_fill(cr);
    };
    // The control lays a dark veil over the keys (alpha 245 at rest, 200 under the mouse), which
    // leaves a fifth of the image's contrast at best: the keys are pure white and pure black in
    // every theme so that white and black keys differ as much as the veil lets them.
    const Rgb white{1, 1, 1}, black{0, 0, 0};
    // White keys come in the first pass and black ones in the second, so a black key is never
    // painted over by a neighbour.
    for (int pass = 0; pass < 2; ++pass)
        for (int o = 0; o < 3; ++o)
            for (int k = 0; k < 12; ++k) {
                bool isBlack = shapeOf[k] == 1;
                // Skips the keys of the other colour: black ones in pass 0, white ones in pass 1.
                if ((pass == 0) == isBlack) continue;
                // Where the keyboard control places the key, plus the one pixel by which it draws
                // the image shifted: octave keys 2 pixels left of the table, the first C at 2f.
                double x = (k == 0 && o == 0) ? 2.0 * (1.0 + 0.5 * s) : o * octave[s] + xs[s][k] - 2 + (k == 0 && o > 0 ? cCorr[s] : 0);
                // The very first C has a left edge of its own. The later ones use the common
                // shape: at 100 percent the second octave's C starts at 98 + 2 - 2 + 2 = 100.
                int shape = (k == 0 && o == 0) ? 5 : shapeOf[k];
                fillShape(x, shape, isBlack ? black : white);
            }
    fillShape(topC[s], 4, white);
}

// frameTopPx: where this state's row starts in the sheet, in pixels at scale s.
void sprites905(Cr cr, const Theme& t, double fh, int state, double s, double frameTopPx) {
    struct B { double x, w; const char* label; };
    static const B bs[] = {
        {1, 64, "NEW"}, {68, 64, "RENAME"}, {135, 64, "COPY"}, {202, 64, "PASTE"}, {269, 64, "EXPORT"}, {336, 64, "IMPORT"},
        {403, 64, "SAVE"}, {470, 64, "INFO"}, {537, 64, "DELETE"}, {604, 64, "RESCAN"}, {671, 64, "Cancel"}, {805, 64, "Save As"},
        {872, 64, "Yes"}, {939, 64, "No"}, {1006, 66, "OK"}, {1073, 64, "Retry"}, {1140, 99, "IMPORT ICON"}, {1241, 99, "REMOVE ICON"}, {1340, 126, "FAVOURITES"}, {1442, 100, "Web Page"},
        {1543, 110, "FAVOURITE"}, {1653, 57, "PREFS"}, {1710, 42, "HIST"}, {1752, 10, "x"}, {1762, 76, "STORE"}, {1840, 16, "S"},
        {1858, 12, "x"}, {1870, 37, "AI"},
    };
    // Rows are normal, pressed, disabled and hover, whereas button numbers these states 0, 2, 3
    // and 4, as 1 means lit.
    int st = state == 0 ? 0 : state == 1 ? 2 : state == 2 ? 3 : 4;
    // The search heading (182 x 22 at (1544, 67)) crosses the third and fourth rows. The on/off
    // buttons above it (FAVOURITE, PREFS, HIST) read their "on" image half the sheet's height
    // down, at the top of the third row: there they are drawn lit, down to the heading's first
    // pixel; the fourth row is the heading's.
    constexpr double kHeadingX = 1544, kHeadingY = 67, kHeadingW = 182, kHeadingH = 22;
    const bool headingRow = state >= 2;
    for (const auto& b : bs) {
        // True when the two spans overlap. The button from 1653 to 1710 does, while the one
        // starting at 1752 lies past the heading's end at 1726.
        const bool overHeading = headingRow && b.x < kHeadingX + kHeadingW && b.x + b.w > kHeadingX;
        if (overHeading && state == 3) continue;
        cairo_save(cr);
        if (overHeading) {
            // Turns the heading's first pixel into this row's units. At 1.5 a row is 35 pixels
            // high and the third starts at 70; the heading starts at int(100.5) = 100, so 30
            // pixels, or 20 units, remain for the button.
            cairo_rectangle(cr, b.x, 0, b.w, (std::floor(kHeadingY * s) - frameTopPx) / s);
            cairo_clip(cr);
        }
        cairo_translate(cr, b.x, 0);
        button(cr, t, b.w, fh, b.label, overHeading ? 1 : st);
        cairo_restore(cr);
    }
    if (headingRow) {
        // Placed on the pixel the panel reads it from, int(67 x scale), whatever this row's rounding.
        // A plain well: the search field lies over it, so a word in it would be hidden.
        cairo_save(cr);
        // Moves y = 67 onto that pixel. Both rows draw the whole well and the row's clip keeps its
        // share: at 100 percent it starts at 21 in the third row and at -2 in the fourth, which
        // together make one box.
        cairo_translate(cr, 0, (std::floor(kHeadingY * s) - frameTopPx) / s - kHeadingY);
        well(cr, t, kHeadingX + 0.5, kHeadingY + 0.5, kHeadingW - 1, kHeadingH - 1, 4);
        cairo_restore(cr);
    }
}

}  // namespace

// Gives the size of the whole image, all frames stacked. paint creates its surface from this and
// steps through the frames with the same rounding, so a change here needs the matching change
// there.
void imageSize(const BitmapSpec& spec, int th, double s, int32_t& w, int32_t& h) {
    // These sheets are rounded once as a whole, not per frame: eight rows of 9 at 1.5 make 108
    // pixels, where rounding each row to 14 would make 112.
    if (spec.kind == Kind::TreeIcons || spec.kind == Kind::BankIcons) {
        w = scaled(spec.width, s);
        h = scaled(spec.frameHeight * spec.frames, s);
        return;
    }
    int32_t fw = scaled(spec.width, s), fh = scaled(spec.frameHeight, s);
    // Glyph cells never round up: a row of them must end where its field ends at every scale.
    if (spec.kind == Kind::Glyphs) fw = int32_t(spec.width * s);
    // The larger size applies only where the theme glows, so the same id has different dimensions
    // from theme to theme.
    if (spec.kind == Kind::Led && theme(th).glowLeds) {
        // Lights with a halo: 8 pixels more on every side at 100 percent, hence the -8 / -12 / -16
        // position corrections of these images in the glowing themes.
        int32_t m = scaled(8, s);
        fw += 2 * m;
        fh += 2 * m;
    }
    w = fw;
    // The frame is rounded first and then multiplied, so every frame starts on a whole pixel: 36
    // at 1.5 is 54, and 63 frames make 3402.
    h = fh * spec.frames;
}

// Returns a new surface that the caller owns and must destroy.
cairo_surface_t* paint(const BitmapSpec& spec, int th, double s) {
    const Theme& t = theme(th);
    int32_t w, h;
    imageSize(spec, th, s, w, h);
    // A new ARGB surface is fully transparent, which the overlays, bars and handles rely on around
    // their shapes.
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surf);
    double fw = spec.width, fh = spec.frameHeight;  // 100 percent units
    // For the icon sheets this can be a fraction, 108 / 8 = 13.5, because only their total height
    // was rounded.
    double fhPx = spec.kind == Kind::TreeIcons || spec.kind == Kind::BankIcons ? double(h) / spec.frames : double(scaled(spec.frameHeight, s));
    auto labels = split(spec.label);

    if (spec.kind == Kind::Keyboard) {
        // Turns the scale into the table index: 1.0 gives 1, 1.5 gives 2 and 2.0 gives 3. The
        // keyboard leaves before the loop, since the loop's scaling would enlarge its pixel tables
        // a second time.
        keyboard(cr, t, s < 1.25 ? 1 : s < 1.75 ? 2 : 3);
        cairo_destroy(cr);
        return surf;
    }
    for (int f = 0; f < spec.frames; ++f) {
        // Pairs with the restore at the loop's end, which undoes the translation, clip and scale
        // as well as the line caps and dashes the helpers set. Without it each frame would start
        // from the settings of the one before.
        cairo_save(cr);
        double glowPx = 0;
        if (spec.kind == Kind::Led && t.glowLeds) glowPx = scaled(8, s);
        double frameTop = f * (fhPx + 2 * glowPx);
        cairo_translate(cr, 0, frameTop);
        // The row is set up in pixels, so the translation and clip must come before the scale. The
        // clip keeps halos, strokes and long labels out of the neighbouring frames.
        cairo_rectangle(cr, 0, 0, w, fhPx + 2 * glowPx);
        cairo_clip(cr);
        // From here on one unit is one pixel at 100 percent, whatever the scale.
        cairo_scale(cr, s, s);
        switch (spec.kind) {
            case Kind::Background:
                if (spec.id == 1 || spec.id == 28) editorBackground(cr, t, fw, fh, spec.id == 28);
                else sectionPanel(cr, t, fw, fh, spec.label, spec.id);
                break;
            case Kind::Panel:
                if (spec.id == 900) {
                    panelFill(cr, t, 0, 0, fw, fh, 6);
                    well(cr, t, 8, 30, 254, 399, 4);
                    well(cr, t, 275, 26, 627 - 2, 345, 4);
                    well(cr, t, 272, 378, 104, 104, 3);
                } else if (spec.id == 908) {
                    panelFill(cr, t, 0, 0, fw, fh, 8);
                    // A darker band across the top of the message panel, set in by one unit so the
                    // panel's edge stays visible.
                    roundRect(cr, 1, 1, fw - 2, 40, 7);
                    set(cr, t.well, 0.5);
                    cairo_fill(cr);
                } else {
                    well(cr, t, 0.5, 0.5, fw - 1, fh - 1, 4);
                }
                break;
            case Kind::Segments: segments(cr, t, fw, fh, labels, f, false); break;
            case Kind::VSegments: segments(cr, t, fw, fh, labels, f, true); break;
            case Kind::Glyphs: {
                // Square cells: a row of them reads as one dark strip, also where no field lies under it.
                cairo_rectangle(cr, 0, 0, fw, fh);
                set(cr, t.well);
                cairo_fill(cr);
                // The frame number is the character code less 32: frame 0 is a space and frame 33
                // an 'A'. The last of the 94 frames is code 125.
                char c = char(32 + f);
                // Displays are dark wells in every theme: their glyphs stay light.
                text(cr, std::string(1, c), 0, 0, fw, fh, fh * 0.95, mix(t.accent, Rgb{0.88, 0.91, 0.94}, 0.55), 1.0, true, Center, true);
                break;
            }
            case Kind::Knob: knob(cr, t, fw, f, spec.frames, false); break;
            case Kind::BipolarKnob: knob(cr, t, fw, f, spec.frames, true); break;
            case Kind::Overlay:
                // Image 503 stays entirely transparent; the other overlays get a faint tint.
                if (spec.id != 503) {
                    roundRect(cr, 0.5, 0.5, fw - 1, fh - 1, 3);
                    set(cr, t.text, 0.05);
                    cairo_fill(cr);
                }
                break;
            case Kind::OnOff: button(cr, t, fw, fh, labels.empty() ? "" : labels[0], f == 1 ? 1 : 0); break;
            // The switch stores "muted" as 1: its "ON" lights while the sound passes.
            case Kind::MuteSwitch: button(cr, t, fw, fh, labels.empty() ? "" : labels[0], f == 0 ? 1 : 0); break;
            case Kind::Kick: button(cr, t, fw, fh, labels.empty() ? "" : labels[0], f == 1 ? 2 : 0); break;
            case Kind::Rocker: {
                double half = fw / 2;
                for (int side = 0; side < 2; ++side) {
                    cairo_save(cr);
                    cairo_translate(cr, side * half, 0);
                    // The middle frame lights neither half, the first the left one and the last
                    // the right one.
                    bool pressed = (f == 0 && side == 0) || (f == 2 && side == 1);
                    button(cr, t, half, fh, side < int(labels.size()) ? labels[size_t(side)] : "", pressed ? 1 : 0);
                    cairo_restore(cr);
                }
                break;
            }
            case Kind::KickExt: {
                int n = std::max<int>(1, int(labels.size()));
                // The same order of frames as in the sprite sheet, translated to the states of
                // button.
                int st = f == 0 ? 0 : f == 1 ? 2 : f == 2 ? 3 : 4;
                for (int i = 0; i < n; ++i) {
                    cairo_save(cr);
                    cairo_translate(cr, fw * i / n, 0);
                    // One unit narrower than its share, which leaves a gap between neighbours: 90
                    // over two labels gives buttons of 44, starting at 0 and 45.
                    button(cr, t, fw / n - 1, fh, labels[size_t(i)], st);
                    cairo_restore(cr);
                }
                break;
            }
            case Kind::HandleV:
            case Kind::HandleH: {
                roundRect(cr, 0.5, 0.5, fw - 1, fh - 1, 2);
                set(cr, mix(t.text, t.control, 0.2));
                cairo_fill(cr);
                set(cr, t.accent);
                cairo_set_line_width(cr, 1.5);
                if (spec.kind == Kind::HandleV) { cairo_move_to(cr, 2, fh / 2); cairo_line_to(cr, fw - 2, fh / 2); }
                else { cairo_move_to(cr, fw / 2, 2); cairo_line_to(cr, fw / 2, fh - 2); }
                cairo_stroke(cr);
                break;
            }
            case Kind::Led: {
                // The halo's margin in 100 percent units; glowPx above is the same margin in
                // pixels, and the two must change together.
                double m = t.glowLeds ? 8 : 0;
                // With three frames the last is the faint one; with two, frame 1 is simply on.
                int st = f == 0 ? 0 : (spec.frames == 3 ? (f == 1 ? 1 : 2) : 1);
                led(cr, t, fw + 2 * m, fh + 2 * m, m, st);
                break;
            }
            case Kind::Vu: {
                int leds = 8;
                for (int i = 0; i < leds; ++i) {
                    // Lights are counted from the bottom. Of the eight the topmost is red, the two
                    // below it amber and the other five the accent colour. Each takes 32 / 8 = 4
                    // units, of which one is the gap.
                    double y = fh - (i + 1) * fh / leds;
                    roundRect(cr, 0.5, y + 0.5, fw - 1, fh / leds - 1, 1);
                    Rgb c = i >= leds - 1 ? Rgb{0.95, 0.3, 0.25} : i >= leds - 3 ? Rgb{0.98, 0.78, 0.25} : t.accent;
                    if (f == 0) set(cr, mix(t.well, c, 0.15)); else set(cr, c);
                    cairo_fill(cr);
                }
                break;
            }
            case Kind::DropTarget:
                roundRect(cr, 1, 1, fw - 2, fh - 2, 4);
                set(cr, t.accent, f == 0 ? 0.25 : 0.08);
                cairo_fill_preserve(cr);
                set(cr, t.accent, f == 0 ? 1.0 : 0.5);
                cairo_set_line_width(cr, f == 0 ? 2 : 1);
                // Only the second frame is dashed, so other candidates differ from the field under
                // the pointer in more than brightness.
                if (f == 1) { double d[] = {3, 2}; cairo_set_dash(cr, d, 2, 0); }
                cairo_stroke(cr);
                break;
            case Kind::Menu: menuField(cr, t, fw, fh); break;
            case Kind::MenuIcon:
                button(cr, t, fw, fh, "", 0);
                set(cr, t.text);
                cairo_set_line_width(cr, 1.5);
                for (int i = 0; i < 3; ++i) {
                    // The three strokes lie at 32, 50 and 68 percent of the height, evenly around
                    // the middle.
                    cairo_move_to(cr, fw * 0.28, fh * (0.32 + 0.18 * i));
                    cairo_line_to(cr, fw * 0.72, fh * (0.32 + 0.18 * i));
                }
                cairo_stroke(cr);
                break;
            case Kind::Curve: curve(cr, t, fw, fh, spec.label, f); break;
            case Kind::Bar: {
                // A level handle over a step's curve: transparent but for a dot that rises
                // with the value and a faint guide.
                double v = spec.frames > 1 ? double(f) / (spec.frames - 1) : 0;
                // The dot stays one unit clear of both ends. With a width of 12 its radius is 3.6,
                // so its centre moves from 35.4 at value 0 up to 4.6 at value 1 in a frame 40
                // high.
                double r = fw * 0.3, cx = fw / 2, cy = fh - r - 1 - (fh - 2 * r - 2) * v;
                cairo_move_to(cr, cx, 1);
                cairo_line_to(cr, cx, fh - 1);
                set(cr, t.text, 0.08);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                set(cr, t.accent);
                cairo_fill_preserve(cr);
                set(cr, t.back, 0.8);
                cairo_stroke(cr);
                break;
            }
            case Kind::StepLight:
                // The label is never printed; its presence alone selects the frame around a step
                // instead of the small light.
                if (spec.label) {
                    // A selection frame around a whole step; the first frame is empty.
                    if (f == 1) {
                        roundRect(cr, 0.5, 0.5, fw - 1, fh - 1, 3);
                        set(cr, t.accent);
                        cairo_set_line_width(cr, 1);
                        cairo_stroke(cr);
                    }
                    break;
                }
                roundRect(cr, 0, 0, fw, fh, std::min(fw, fh) / 2);
                if (f == 0) set(cr, mix(t.well, t.control, 0.6)); else set(cr, t.accent);
                cairo_fill(cr);
                break;
            case Kind::Sprites:
                if (spec.id == 905) sprites905(cr, t, fh, f, s, frameTop);
                else {
                    // AI dialog sheet: row icons of 36 pixels at (36 i, 0) and (36 k, 36), the logo
                    // at (340, 0), the seed button's four 22-pixel states at (370, 0) and a
                    // separator at (108, 44).
                    auto icon = [&](double x, double y, int n) {
                        roundRect(cr, x + 4, y + 4, 28, 28, 6);
                        set(cr, mix(t.control, t.accent, 0.15 * (n % 4)));
                        cairo_fill(cr);
                        set(cr, t.text, 0.85);
                        cairo_set_line_width(cr, 1.5);
                        // One to three rings, of radius 4, 7.5 and 11, by n modulo 3, while the
                        // body's tint follows n modulo 4. The two cycles together make the nine
                        // icons of the first row differ.
                        for (int j = 0; j <= n % 3; ++j) {
                            cairo_arc(cr, x + 18, y + 18, 4 + 3.5 * j, 0, 2 * M_PI);
                            cairo_stroke(cr);
                        }
                    };
                    for (int i = 0; i < 9; ++i) icon(36 * i, 0, i);
                    // Starts at 1, so the second row repeats the looks of icons 1 to 3.
                    for (int k = 0; k < 3; ++k) icon(36 * k, 36, k + 1);
                    text(cr, "AI", 340, 0, 32, 18, 12, t.accent);
                    for (int st = 0; st < 4; ++st) {
                        cairo_save(cr);
                        cairo_translate(cr, 370, 22 * st);
                        button(cr, t, 30, 22, "RND", st == 0 ? 0 : st == 1 ? 2 : st == 2 ? 3 : 4);
                        cairo_restore(cr);
                    }
                    cairo_rectangle(cr, 108, 47, 74, 2);
                    set(cr, t.panelEdge);
                    cairo_fill(cr);
                }
                break;
            case Kind::TreeIcons: {
                // The frame number is a set of three bits: 5 is 4 + 1, a selected, collapsed entry
                // that is not a leaf.
                bool selected = f & 4, leaf = f & 2, collapsed = f & 1;
                double fh100 = fh;
                Rgb c = selected ? t.accent : t.dim;
                // Leaves have no triangle, so the collapsed bit makes no difference to them and
                // frames 2 and 3 look alike, as do 6 and 7.
                if (!leaf) {
                    set(cr, c);
                    // The triangle points right when the entry is collapsed and down when it is
                    // open.
                    if (collapsed) { cairo_move_to(cr, 2, 1.5); cairo_line_to(cr, 6, fh100 / 2); cairo_line_to(cr, 2, fh100 - 1.5); }
                    else { cairo_move_to(cr, 1, 2.5); cairo_line_to(cr, 7, 2.5); cairo_line_to(cr, 4, fh100 - 2); }
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
                roundRect(cr, 10, 1.5, 14, fh100 - 3, 1.5);
                set(cr, c, selected ? 1.0 : 0.8);
                cairo_fill(cr);
                break;
            }
            case Kind::BankIcons:
                roundRect(cr, 1, 0.5, fw - 2, fh - 1, 1.5);
                set(cr, f ? t.accent : t.dim);
                cairo_fill(cr);
                break;
            case Kind::Checkbox: {
                // Frames 0 to 2 are off, on and mixed, and 3 to 5 repeat them pressed: frame 4 is
                // on and pressed.
                bool on = (f % 3) == 1, mixed = (f % 3) == 2, pressed = f >= 3;
                roundRect(cr, 2.5, 2.5, fw - 5, fh - 5, 3);
                set(cr, pressed ? mix(t.well, t.accent, 0.2) : t.well);
                cairo_fill_preserve(cr);
                set(cr, on || mixed ? t.accent : t.panelEdge);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                set(cr, t.accent);
                cairo_set_line_width(cr, 2);
                if (on) { cairo_move_to(cr, 5.5, 9.5); cairo_line_to(cr, 8, 12.5); cairo_line_to(cr, 13, 6); cairo_stroke(cr); }
                if (mixed) { cairo_move_to(cr, 6, 9); cairo_line_to(cr, 12, 9); cairo_stroke(cr); }
                break;
            }
            case Kind::Icon:
                set(cr, t.dim);
                cairo_set_line_width(cr, 1.5);
                if (spec.id == 902) {
                    cairo_arc(cr, fw * 0.42, fh * 0.42, fw * 0.22, 0, 2 * M_PI);
                    // Starting a new subpath keeps the handle from being joined to the end of the
                    // circle.
                    cairo_move_to(cr, fw * 0.58, fh * 0.58);
                    cairo_line_to(cr, fw * 0.8, fh * 0.8);
                    cairo_stroke(cr);
                } else {
                    set(cr, t.accent);
                    for (int i = 0; i < 10; ++i) {
                        // Ten points, 36 degrees apart and starting at the top, alternate between
                        // an outer and an inner radius, which makes a five-pointed star. At a
                        // width of 14 the radii are 6.72 and 3.08.
                        double a = -M_PI / 2 + i * M_PI / 5, r = (i % 2 ? 0.22 : 0.48) * fw;
                        double x = fw / 2 + std::cos(a) * r, y = fh / 2 + std::sin(a) * r;
                        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
                    }
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
                break;
            // Never reached, as the keyboard returned before the loop; the case keeps the switch
            // complete over all kinds.
            case Kind::Keyboard:
                break;
        }
        cairo_restore(cr);
    }
    // Frees the context only. The surface has its own reference and goes to the caller.
    cairo_destroy(cr);
    // Completes any pending drawing, so the caller may read the pixels directly.
    cairo_surface_flush(surf);
    return surf;
}

// Paints the image and returns it as the bytes of a PNG file, held in memory.
std::vector<uint8_t> paintPng(const BitmapSpec& spec, int th, double s) {
    cairo_surface_t* surf = paint(spec, th, s);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        surf,
        [](void* closure, const unsigned char* data, unsigned int len) -> cairo_status_t {
            // Cairo hands over the data in pieces, so each one is appended. The lambda captures
            // nothing, which lets it serve as a C callback; the vector arrives through the closure
            // pointer instead.
            auto* v = static_cast<std::vector<uint8_t>*>(closure);
            v->insert(v->end(), data, data + len);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    // Ends the ownership taken over from paint; the encoded bytes no longer depend on the surface.
    cairo_surface_destroy(surf);
    return out;
}

}
