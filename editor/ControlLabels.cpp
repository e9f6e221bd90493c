// Captions under the knobs and sliders, drawn into each section's background at the places the
// controls actually took, so they move with the layout and scale with it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "editor/Section.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CSlider.h"

namespace {

// Short-name parts and the words a musician reads for them.
const std::map<std::string, std::string>& words() {
    static const std::map<std::string, std::string> w = {
        {"cut", "Cutoff"}, {"res", "Reso"}, {"att", "Attack"}, {"dec", "Decay"}, {"sus", "Sustain"}, {"slt", "S.Time"},
        {"sll", "S.Level"}, {"rel", "Release"}, {"udet", "Detune"}, {"uden", "Density"}, {"uwid", "Width"}, {"wtmix", "WT Mix"},
        {"ctrlA", "Ctrl A"}, {"ctrlB", "Ctrl B"}, {"mixto", "Filter"}, {"amt1", "Amount 1"}, {"amt2", "Amount 2"}, {"amt3", "Amount 3"}, {"amt4", "Amount 4"},
        {"vel1", "Vel 1"}, {"vel2", "Vel 2"}, {"sym", "Symmetry"}, {"amp", "Amp"}, {"fadein", "Fade In"}, {"balance", "Balance"},
        {"fback", "Feedback"}, {"wet", "Mix"}, {"hicut", "Hi Cut"}, {"lowcut", "Low Cut"}, {"pretime", "Pre Delay"}, {"damp", "Damp"},
        {"timeL", "Time L"}, {"timeR", "Time R"}, {"modulate", "Mod"}, {"wide", "Width"}, {"sr", "Rate Red."}, {"bit", "Bits"},
        {"frq", "Freq"}, {"lev", "Level"}, {"x-comp", "X-Comp"}, {"glide", "Glide"}, {"volume", "Volume"}, {"swing", "Swing"},
        {"length", "Gate"}, {"osc1", "Osc 1"}, {"osc2", "Osc 2"}, {"osc3", "Osc 3"}, {"osc4", "Osc 4"}, {"drive", "Drive"},
    };
    return w;
}

}  // namespace

std::string Section::captionOf(const std::string& shortName) {
    if (shortName == "bend_wheel") return "Bend";
    if (shortName == "mod_wheel") return "Mod";
    // The part after the panel prefix ("flt1_cut" -> "cut", "eq_low_frq" -> "low frq").
    std::string rest = shortName;
    if (size_t u = rest.find('_'); u != std::string::npos && u + 1 < rest.size()) rest = rest.substr(u + 1);
    std::string out;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('_', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        // Short names spell a part either way ("lfo1_amt1", "slot1_Amt1"): one word for both.
        std::string key = part;
        for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        auto it = words().find(part);
        if (it == words().end()) it = words().find(key);
        if (it != words().end()) part = it->second;
        if (!part.empty()) out += (out.empty() ? "" : " ") + part;
        start = end + 1;
    }
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::vector<Section::CaptionMark> Section::planCaptions(bool overPicture, const CPoint& origin, std::vector<int32_t>* captioned,
                                                       const std::vector<CRect>* covered) {
    std::vector<CaptionMark> marks;
    // Caption boxes placed so far, in the section's coordinates: no two captions share a place.
    std::vector<CRect> taken;
    auto freeAt = [&](const CRect& r) {
        if (r.top < 0 || r.left < 0 || r.bottom > getHeight() || r.right > getWidth()) return false;
        auto hits = [&r](CRect o) { return !o.bound(r).isEmpty(); };
        if (covered)
            for (CRect o : *covered) {
                o.offset(-origin.x, -origin.y);
                if (hits(o)) return false;
            }
        for (const CRect& o : taken)
            if (hits(o)) return false;
        for (int32_t i = 0; i < getNbViews(); ++i) {
            CView* v = getView(i);
            if (!v->isVisible() || v->isTypeOf("HighlightView")) continue;
            if (hits(v->getViewSize())) return false;
        }
        return true;
    };
    // Liberation Sans' capitals are 0.72 of its size: 11 gives 8 pixels at 100 %.
    const CCoord fontSize = 11 * scale;
    const CCoord height = int(12 * scale);
    CFontDesc font("Arial", fontSize);
    for (int32_t i = 0; i < getNbViews(); ++i) {
        auto* control = dynamic_cast<CControl*>(getView(i));
        if (!control || !control->isVisible() || !(control->isTypeOf("CKnob") || control->isTypeOf("CSlider")) ||
            control->getParameterIndex() < 0)
            continue;
        const CRect c = control->getViewSize();
        // A one-frame knob steps through a menu whose display already says what it is.
        if (auto* k = dynamic_cast<CAnimKnob*>(control); k && k->getNumSubPixmaps() == 1) continue;
        // The small knobs of a step row are read by their place in the row: sixteen captions
        // cannot stand side by side under them.
        if (control->isTypeOf("CKnob") && c.getWidth() < 20 * scale) continue;
        char name[32] = {};
        getParameterName(control->getParameterIndex(), name, int32_t(sizeof name));
        std::string caption = captionOf(name);
        if (caption.empty()) continue;
        const bool fader = control->isTypeOf("CSlider") && c.getHeight() > c.getWidth();
        if (fader) caption = markOf(caption);
        // The box holds the whole text: a caption cut at its box's edges reads as another word.
        const CCoord ink = std::ceil(CDrawContext::measureString(&font, caption)) + 2 * std::ceil(scale);
        if (control->isTypeOf("CSlider")) {
            // A groove along the travel shows where the handle runs.
            const CCoord x = origin.x + std::floor((c.left + c.right) / 2) + 0.5, y = origin.y + std::floor((c.top + c.bottom) / 2) + 0.5;
            const CPoint from = fader ? CPoint(x, origin.y + c.top + 2 * scale) : CPoint(origin.x + c.left + 2 * scale, y);
            const CPoint to = fader ? CPoint(x, origin.y + c.bottom - 2 * scale) : CPoint(origin.x + c.right - 2 * scale, y);
            marks.push_back({true, from, to, 3 * scale, {}, {}, CColor{0, 0, 0, 110}, 0, false, {}});
        }
        // Below, above, right or left of the control, whichever place is free first; below and
        // above centred, else flush with the control's left or right edge. A knob's box is as
        // wide as the knob at least; a slider's as wide as its text, so the row beside a long
        // slider stays free.
        const CCoord width = control->isTypeOf("CSlider") ? ink : std::max(c.getWidth(), ink);
        const CCoord left = std::floor((c.left + c.right - width) / 2), middle = std::floor((c.top + c.bottom - height) / 2);
        auto below = [&](CCoord l) { return CRect(l, c.bottom + 1, l + width, c.bottom + 1 + height); };
        auto above = [&](CCoord l) { return CRect(l, c.top - 1 - height, l + width, c.top - 1); };
        const CRect places[] = {
            below(left), above(left), below(c.left), below(c.right - width), above(c.left), above(c.right - width),
            CRect(c.right + 2, middle, c.right + 2 + ink, middle + height), CRect(c.left - 2 - ink, middle, c.left - 2, middle + height),
        };
        const CRect* place = nullptr;
        for (const CRect& r : places)
            if (!place && freeAt(r)) place = &r;
        if (!place) continue;
        taken.push_back(*place);
        CRect at = *place;
        at.offset(origin.x, origin.y);
        // Light text on dark panels, dark text on light ones; without a picture the ground is black.
        marks.push_back({false, {}, {}, 0, caption, at, CColor{176, 188, 200, 255}, fontSize, overPicture,
                         CPoint(int((at.left + at.right) / 2), int(at.bottom - 2))});
        if (captioned) captioned->push_back(control->getParameterIndex());
    }
    return marks;
}

namespace {
// Light text on dark ground, dark text on light ground.
template <typename PixelAt>
void pickCaptionColours(std::vector<Section::CaptionMark>& marks, PixelAt pixelAt) {
    for (Section::CaptionMark& m : marks) {
        if (!m.probed) continue;
        const CColor ground = pixelAt(int(m.probe.x), int(m.probe.y));
        const bool dark = ground.red + ground.green + ground.blue < 3 * 128;
        m.colour = dark ? CColor{176, 188, 200, 255} : CColor{40, 44, 52, 255};
        m.probed = false;
    }
}
}  // namespace

void Section::pickColours(std::vector<CaptionMark>& marks, CBitmap* under) {
    if (under) pickCaptionColours(marks, [under](int x, int y) { return under->getPixel(x, y); });
}

void Section::pickColours(std::vector<CaptionMark>& marks, CDrawContext& drawnOn) {
    cairo_surface_t* target = cairo_get_target(drawnOn.getCairo());
    pickCaptionColours(marks, [target](int x, int y) { return CBitmap::pixelOf(target, x, y); });
}

void Section::paintCaptions(CDrawContext& context, const std::vector<CaptionMark>& marks) {
    std::unique_ptr<CFontDesc> font;
    for (const CaptionMark& m : marks) {
        if (m.groove) {
            context.setFrameColor(m.colour);
            context.setLineWidth(m.width);
            context.drawLine(m.from, m.to);
            context.setLineWidth(1);
            continue;
        }
        if (!font || font->getSize() != m.fontSize) {
            font = std::make_unique<CFontDesc>("Arial", m.fontSize);
            context.setFont(font.get());
        }
        context.setFontColor(m.colour);
        context.drawString(m.text, m.box, kCenterText, true);
    }
    context.setFont(nullptr);
}

std::string Section::recipeOf(const std::vector<CaptionMark>& marks) {
    std::string out;
    char buffer[512];
    for (const CaptionMark& m : marks) {
        // Hexadecimal floats: every bit of every place counts.
        if (m.groove)
            std::snprintf(buffer, sizeof buffer, "g%a,%a,%a,%a,%a,%02x%02x%02x%02x;", m.from.x, m.from.y, m.to.x, m.to.y, m.width,
                          m.colour.red, m.colour.green, m.colour.blue, m.colour.alpha);
        else
            std::snprintf(buffer, sizeof buffer, "t%a,%a,%a,%a,%a,%02x%02x%02x%02x%s,%zu:", m.box.left, m.box.top, m.box.right, m.box.bottom,
                          m.fontSize, m.colour.red, m.colour.green, m.colour.blue, m.colour.alpha, m.probed ? "?" : "", m.text.size());
        out += buffer;
        if (!m.groove) out += m.text + ";";
    }
    return out;
}

std::vector<int32_t> Section::drawCaptions(CDrawContext& context, CBitmap* under, const CPoint& origin) {
    std::vector<int32_t> captioned;
    std::vector<CaptionMark> marks = planCaptions(under != nullptr, origin, &captioned);
    pickColours(marks, under);
    paintCaptions(context, marks);
    return captioned;
}

std::string Section::markOf(const std::string& caption) {
    static const std::map<std::string, std::string> marks = {
        {"Attack", "A"}, {"Decay", "D"}, {"Sustain", "S"}, {"S.Time", "ST"}, {"S.Level", "SL"}, {"Release", "R"},
    };
    auto it = marks.find(caption);
    return it != marks.end() ? it->second : caption.substr(0, 2);
}

std::vector<int32_t> Section::labelControls() {
    CBitmap* background = getBackground();
    if (!background || background->getWidth() < 1 || background->getHeight() < 1) return {};
    if (!uncaptioned) {
        uncaptioned = background;
        uncaptioned->remember();
    }
    std::vector<int32_t> captioned;
    pendingCaptions = planCaptions(true, CPoint(), &captioned);
    background->remember();
    if (pendingCaptionsOn) pendingCaptionsOn->forget();
    pendingCaptionsOn = background;
    if (isVisible() && getParentView()) drawPendingCaptions();
    return captioned;
}

std::vector<int32_t> Section::relabelControls() {
    // Not captioned yet: the editor's build captions it.
    if (!uncaptioned) return {};
    if (getBackground() != uncaptioned) {
        const bool wasDirty = isDirty();
        setBackground(uncaptioned);
        setDirty(wasDirty);
    }
    std::vector<int32_t> captioned = labelControls();
    invalid();
    return captioned;
}

void Section::drawPendingCaptions() {
    std::vector<CaptionMark> marks = std::move(pendingCaptions);
    pendingCaptions.clear();
    CBitmap* plannedOn = pendingCaptionsOn;
    pendingCaptionsOn = nullptr;
    CBitmap* background = getBackground();
    const bool samePicture = background == plannedOn;
    if (plannedOn) plannedOn->forget();
    // Nothing to draw, or the section shows another picture now.
    if (marks.empty() || !samePicture) return;
    // Every editor with this picture and these controls shows the same captioned picture. The
    // colours are picked on the picture as it is drawn: a panel not decoded yet is decoded once.
    CBitmap* composed = CBitmap::derive(background, "captions:" + recipeOf(marks), [&](CDrawContext& c) {
        pickColours(marks, c);
        paintCaptions(c, marks);
    });
    // Drawn now with its captions: the new picture asks for no second drawing.
    const bool wasDirty = isDirty();
    setBackground(composed);
    setDirty(wasDirty);
    composed->forget();
}

void Section::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
    if (!pendingCaptions.empty()) drawPendingCaptions();
    CViewContainer::drawBackgroundRect(context, updateRect);
}
