#pragma once
// Helpers for the toolkit and editor tests: strips of solid-coloured frames, a recording listener and
// editor interface, and a pixel reader of offscreen renders.
#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"

namespace guitest {

// A bitmap of frames stacked vertically, frame i filled with colours[i].
inline CBitmap* strip(int width, int frameHeight, const std::vector<CColor>& colours) {
    auto* b = new CBitmap(width, frameHeight * int(colours.size()));
    cairo_t* cr = cairo_create(b->getSurface());
    for (size_t i = 0; i < colours.size(); ++i) {
        const CColor& c = colours[i];
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
        cairo_rectangle(cr, 0, double(i) * frameHeight, width, frameHeight);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(b->getSurface());
    return b;
}  // namespace guitest

inline std::vector<CColor> rainbow(int n) {
    std::vector<CColor> v;
    for (int i = 0; i < n; ++i) v.push_back(CColor{uint8_t(20 + i * 3), uint8_t(200 - i * 2), uint8_t(i * 4), 255});
    return v;
}  // namespace guitest

struct Recorder : IControlListener {
    std::vector<std::string> log;
    std::vector<float> values;
    void valueChanged(CControl* c) override { log.push_back("change"); values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }
    int count(const std::string& what) const { int n = 0; for (auto& l : log) n += l == what; return n; }
};

struct EditorLog : VSTGUIEditorInterface {
    std::vector<std::string> log;
    void beginEdit(int32_t i) override { log.push_back("begin " + std::to_string(i)); }
    void endEdit(int32_t i) override { log.push_back("end " + std::to_string(i)); }
};

// Renders the frame and reads one pixel.
inline CColor pixelAt(CFrame* frame, int x, int y) {
    CBitmap* b = frame->renderToBitmap();
    CColor c = b->getPixel(x, y);
    b->forget();
    return c;
}  // namespace guitest

inline bool near(const CColor& a, const CColor& b, int tol = 2) {
    return std::abs(a.red - b.red) <= tol && std::abs(a.green - b.green) <= tol && std::abs(a.blue - b.blue) <= tol;
}  // namespace guitest

// Share of pixels whose channels differ by more than tolerance (1.0 when the sizes differ).
inline double mismatch(CBitmap* a, CBitmap* b, int tolerance) {
    if (a->getWidth() != b->getWidth() || a->getHeight() != b->getHeight()) return 1.0;
    long bad = 0, all = 0;
    for (int y = 0; y < int(a->getHeight()); ++y)
        for (int x = 0; x < int(a->getWidth()); ++x, ++all) {
            CColor p = a->getPixel(x, y), q = b->getPixel(x, y);
            if (std::abs(p.red - q.red) > tolerance || std::abs(p.green - q.green) > tolerance || std::abs(p.blue - q.blue) > tolerance ||
                std::abs(p.alpha - q.alpha) > tolerance)
                ++bad;
        }
    return all ? double(bad) / double(all) : 1.0;
}

// Whether golden images are to be rewritten (ZELVO_REGENERATE_GOLDEN=1) instead of compared.
inline bool regenerateGolden() {
    const char* v = std::getenv("ZELVO_REGENERATE_GOLDEN");
    return v && std::string(v) == "1";
}

}  // namespace guitest
